#include "presentation/screens/settings/menu_option_sheet.h"

QStringList frasesEnLista(const QString&) { return {}; }

QCoro::Task<std::optional<bool>> showMenuOptionSheet(QWidget*, ServiciosDelMenu,
                                                     std::optional<MenuOption>,
                                                     std::optional<QString>) {
    co_return std::nullopt;
}
