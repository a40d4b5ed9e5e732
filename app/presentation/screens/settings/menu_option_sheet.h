#pragma once

#include "data/datasources/menu_remote_datasource.h"
#include "presentation/screens/settings/servicios_del_menu.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The trigger phrases typed in one field: split at commas, trimmed, pieces under 3
// characters dropped; order and repeats kept.
QStringList frasesEnLista(const QString& texto);

// The editor of one option over `sobre`: `opcion` to change it, else a new option (under
// `padreId` when given). True when a save closed it, false for its close buttons, none when
// it was dismissed.
QCoro::Task<std::optional<bool>> showMenuOptionSheet(QWidget* sobre, ServiciosDelMenu servicios,
                                                     std::optional<MenuOption> opcion = {},
                                                     std::optional<QString> padreId = {});
