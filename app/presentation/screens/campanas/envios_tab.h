#pragma once

#include "data/datasources/campanas_remote_datasource.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class BotonFlotante;
class CampanasProvider;
class FileSelector;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One campaign's card: its name and state, the message cut to three lines, what went out so far
// and, while it is going out, the pacing note and "Detener lo que queda", which runs `detener`.
// Keys: "campana-" + id, and that followed by "-estado" (the chip), "-mensaje", "-dato-" + the
// figure's label ("entregados", "por salir", "no alcanzables", "fallaron"), "-nota" and
// "-detener".
class FichaDeCampana : public QWidget {
    Q_OBJECT
public:
    FichaDeCampana(const Campana& campana, std::function<void()> detener,
                   QWidget* parent = nullptr);

    // The state's label: "Sin lanzar", "Saliendo", "Terminada", "Detenida", or the state itself.
    static QString etiquetaDeEstado(const QString& estado);

    // None unless the campaign is going out.
    QPushButton* botonDetener() const { return detener_; }

private:
    class Dato;

    QPushButton* detener_ = nullptr;
};

// The "Campañas" tab: the business's campaigns as cards and "Nueva campaña", which opens the
// new-campaign dialog while someone can be reached and no write runs. With nobody reachable it
// says so, and still lists the campaigns that are going out, so that they can be stopped. The
// list is pulled down to reload. Keys: "envios", "envios-cargando", "envios-error",
// "envios-lista" (the scrolling list), "envios-sin-alcance", "envios-sin-campanas",
// "envios-nueva" (the floating button), and the cards'.
class EnviosTab : public QWidget {
    Q_OBJECT
public:
    // Without a selector the dialog offers no file.
    EnviosTab(CampanasProvider& campanas, FileSelector* selector, QWidget* parent = nullptr);
    ~EnviosTab() override;

private:
    // What the list was built from.
    struct Firma {
        bool sinAlcance = false;
        std::vector<Campana> campanas;
        bool operator==(const Firma&) const = default;
    };

    void seguir();
    QWidget* lista();
    void ponerGuardando();
    QCoro::Task<void> detener(QString id);
    QCoro::Task<void> nuevaCampana();

    QPointer<CampanasProvider> campanas_;
    FileSelector* selector_;
    QVBoxLayout* marco_ = nullptr;
    QWidget* cargando_ = nullptr;
    QWidget* error_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    BotonFlotante* nueva_ = nullptr;
    std::optional<Firma> firma_;
    std::optional<QString> errorMostrado_;
};
