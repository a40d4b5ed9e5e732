#pragma once

#include "domain/entities/punto_en_el_mapa.h"
#include "presentation/screens/citas/marcar_en_el_mapa.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AuthProvider;
class FileSelector;
class MenuProvider;
class QWidget;
class UrlLauncher;

// Reads the point of a maps share link; none when the link holds none. Fails with
// ApiException when the link cannot be read.
using LectorDeEnlace = std::function<QCoro::Task<std::optional<PuntoEnElMapa>>(QString enlace)>;

// The shop's section that chooses the products shown behind a button, inside `parent`.
using ProductosDelBoton =
    std::function<QWidget*(const QString& optionId, const QStringList& productos, QWidget* parent)>;

// What the button-menu screens work with. The seams that other parts of the panel fill are
// empty until those parts exist: without a map picker the point stays as it was, without the
// products section the editor shows none.
struct ServiciosDelMenu {
    AuthProvider& auth;
    MenuProvider& menu;
    // None where the desktop offers no file dialog.
    FileSelector* selector = nullptr;
    LectorDeEnlace leerEnlace{};
    MarcadorEnElMapa marcarEnElMapa{};
    // Opens "Ver" in the browser; none leaves the button without effect.
    UrlLauncher* lanzador = nullptr;
    ProductosDelBoton productos{};
};
