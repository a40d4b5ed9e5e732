#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QAbstractScrollArea;
class QScrollArea;
class QWidget;
class QMouseEvent;
class QWheelEvent;

// Lets a scrolling view be pulled down past its top to refresh it: a mouse drag down that
// starts with the view at its top, or a trackpad scroll up past the top. Released past
// kUmbral pixels, it runs `accion` once and shows a spinner over the top of the view until
// the task ends; a pull while one runs does nothing. A press that does not move is a click
// and reaches the view unchanged. Lives as a child of the view.
//
// The pull shown is half the pointer's travel (or of the trackpad's pixels), so the mouse
// goes 2 * kUmbral pixels down to refresh.
class TirarParaRefrescar : public QObject {
    Q_OBJECT
public:
    static constexpr int kUmbral = 64;

    TirarParaRefrescar(QAbstractScrollArea* vista, std::function<QCoro::Task<void>()> accion);
    ~TirarParaRefrescar() override;

    bool refrescando() const { return refrescando_; }
    // How far the current pull has gone, 0 when none (for the spinner and tests).
    int tirado() const { return tirado_; }
    // Turns it off and on (an empty list that offers no refresh).
    void setActivo(bool activo);

Q_SIGNALS:
    void empezo();
    void termino();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    class Rueda;
    // A left press at the top held back until it moves, then a pull by the mouse or by the
    // trackpad.
    enum class Gesto { ninguno, pulsado, conRaton, conTrackpad };

    bool enLoAlto() const;
    bool filtrarRaton(QMouseEvent* evento);
    bool filtrarRueda(QWheelEvent* evento);
    void cederPulsacion();
    void ponerTirado(int tirado);
    void soltar();
    void cancelar();
    QCoro::Task<void> refrescar();
    void colocarRueda();

    QPointer<QAbstractScrollArea> vista_;
    std::function<QCoro::Task<void>()> accion_;
    QPointer<Rueda> rueda_;
    QTimer quietud_;
    Gesto gesto_ = Gesto::ninguno;
    // The held-back press of a mouse pull that may still turn out to be a click.
    std::unique_ptr<QMouseEvent> pulsacion_;
    QPoint inicio_;
    // The trackpad's pixels since its pull began.
    int acumulado_ = 0;
    int tirado_ = 0;
    bool activo_ = true;
    bool refrescando_ = false;
    bool cediendo_ = false;
};

// A page's scrolling column, named `clave`: `columna` inside the page padding, at most
// `anchoMaximo` wide, pulled down past its top to run `refrescar`.
QScrollArea* columnaDesplazable(QWidget* columna, const QString& clave,
                                std::function<QCoro::Task<void>()> refrescar,
                                QWidget* parent = nullptr, int anchoMaximo = 860);
