#pragma once

#include "domain/entities/automation.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class AutomationProvider;
class BotonFlotante;
class Clock;
class ContenidoDePestanas;
class QPushButton;
class QTabBar;

// The page "Automatización" at "/automations": its heading with "Nueva regla" (on a window that
// is not phone-wide), the notice that only Telegram may write first, and the tabs "Reglas" and
// "Cola" ("Cola  ·  N" while N messages are pending) over one content at a time. The rules are
// one card each, tapped to edit, deleted after a question; the queue is QueueTab. On a
// phone-wide window the floating "Nueva" stands over the rules tab. It loads the holder after
// its first frame while the holder is still idle, and quietly again after the form saved.
// Keys: "automatizaciones", "automatizaciones-pestanas" (tab data "automatizaciones-reglas",
// "automatizaciones-cola"), "automatizaciones-nueva", "automatizaciones-nueva-flotante",
// "automatizaciones-aviso"; in the rules tab "reglas", "reglas-cargando", "reglas-error",
// "reglas-vacio", "reglas-lista", "regla-" + id (a card, followed by "-nombre", "-eliminar",
// "-horario", "-disparo", "-canal-" + channel, "-pausada"); the question "regla-eliminar".
class AutomationScreen : public QWidget {
    Q_OBJECT
public:
    struct Servicios {
        AutomationProvider& automatizaciones;
        // The rule form dates its preview by it.
        Clock& reloj;
    };

    explicit AutomationScreen(Servicios servicios, QWidget* parent = nullptr);
    ~AutomationScreen() override;

    QTabBar* barra() const { return barra_; }
    // The content of the tab shown.
    QWidget* contenido() const;

    // "Cola", or "Cola  ·  " and the count when some are pending.
    static QString etiquetaDeLaCola(qsizetype pendientes);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class ReglasTab;

    QWidget* construir(int indice);
    void seguirAlHolder();
    // The header's button and the floating one follow the width and the tab.
    void ponerBotones();

    QCoro::Task<void> abrirFormulario(std::optional<Automation> regla);
    QCoro::Task<void> eliminar(Automation regla);

    Servicios servicios_;
    QTabBar* barra_ = nullptr;
    ContenidoDePestanas* contenidos_ = nullptr;
    QPushButton* nueva_ = nullptr;
    BotonFlotante* flotante_ = nullptr;
};
