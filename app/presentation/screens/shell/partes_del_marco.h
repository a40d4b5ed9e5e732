#pragma once

// The pieces of the navigation frame. Each draws what the frame hands it (VistaDelMenu) and
// forwards the person's choice to the router; none keeps state of its own.

#include "presentation/screens/shell/destinos.h"
#include "presentation/widgets/retirar.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppRouter;
class AuthProvider;
class QDialog;
class QHBoxLayout;
class QPainter;
class QRectF;
class QScrollArea;
class QVBoxLayout;

// What the menus show, computed by the frame on every build.
struct VistaDelMenu {
    std::vector<Destino> destinos;
    // The matched location: the path, without the query.
    QString ubicacion;
    int actual = -1;
    std::optional<AdminUser> usuario;
    // The waiting count of a route (0: no badge).
    std::function<int(const QString&)> espera;

    bool enPerfil() const { return ::enPerfil(ubicacion); }
    int conteoDe(const Destino& d) const { return espera ? espera(d.ruta) : 0; }
};

// The key part of a route, for the objectName of what draws it: "/red/comisiones" gives
// "red-comisiones".
QString claveDeRuta(const QString& ruta);

// A destination glyph, outlined while idle and filled when selected, with a numeric badge
// (a child label "insignia") when its count is not 0.
class IconoConEspera : public QWidget {
    Q_OBJECT
public:
    IconoConEspera(Icono icono, int lado, QWidget* parent = nullptr);

    void mostrar(bool seleccionado, const QColor& color, int conteo);
    int conteo() const { return conteo_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icono icono_;
    int lado_;
    bool seleccionado_ = false;
    QColor color_;
    int conteo_ = 0;
    QLabel* insignia_;
};

// The user's initials ("?" without a user) in a circle tinted with the primary colour.
class Avatar : public QLabel {
    Q_OBJECT
public:
    Avatar(const std::optional<AdminUser>& usuario, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button that draws itself: the menu row, the bar item, the sheet tile and the account
// entries. Checked means selected; a click never unchecks it, the next build decides.
class Pulsable : public QAbstractButton {
    Q_OBJECT
public:
    explicit Pulsable(QWidget* parent = nullptr);

protected:
    void nextCheckState() override {}
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool encima() const { return encima_; }
    // The keyboard focus: a ring on `caja` while the button has it.
    void pintarFoco(QPainter& p, const QRectF& caja, qreal radio) const;

private:
    bool encima_ = false;
};

// One row of the side bar: icon and label, or the centred icon with the label as tooltip.
class FilaDelMenu : public Pulsable {
    Q_OBJECT
public:
    FilaDelMenu(const Destino& destino, bool seleccionado, bool expandido, int conteo,
                QWidget* parent = nullptr);

    IconoConEspera* icono() const { return icono_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool expandido_;
    IconoConEspera* icono_;
};

// The account footer of the side bar: the avatar alone (compact) or in a box with the name,
// "Mi perfil · " and the role.
class MiCuenta : public Pulsable {
    Q_OBJECT
public:
    MiCuenta(const std::optional<AdminUser>& usuario, bool compacto, bool seleccionado,
             QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool compacto_;
};

// The side bar of tablets (collapsed, 84 wide) and desktops (expanded, 248 wide).
class BarraLateral : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnchoExpandida = 248;
    static constexpr int kAnchoColapsada = 84;

    BarraLateral(AppRouter& router, QWidget* parent = nullptr);

    void mostrar(const VistaDelMenu& vista, bool expandido);

private:
    AppRouter& router_;
    QScrollArea* desplazable_;
    QVBoxLayout* lugar_;
    QPointer<QWidget> columna_;
};

// The phone's frame: the app bar's title, the body, and the bottom bar with "Más".
class Telefono : public QWidget {
    Q_OBJECT
public:
    // `vista` gives what the open "more" sheet shows when the frame notifies `cambioDeVista`.
    Telefono(AppRouter& router, QWidget* cuerpo, std::function<VistaDelMenu()> vista,
             QWidget* parent = nullptr);
    // Closes the "more" sheet if it is open.
    ~Telefono() override;

    void mostrar(const VistaDelMenu& vista);

Q_SIGNALS:
    void cambioDeVista();

private:
    QCoro::Task<void> abrirMas();

    AppRouter& router_;
    std::function<VistaDelMenu()> vista_;
    QLabel* titulo_;
    QWidget* barra_;
    QPointer<QWidget> items_;
    QPointer<QDialog> hoja_;
};

// The "more" sheet's column: the destinations left off the bar by group, then the own account.
class HojaMas : public QWidget {
    Q_OBJECT
public:
    HojaMas(std::function<VistaDelMenu()> vista, QWidget* parent = nullptr);

    // Draws the sheet anew from the frame's current view.
    void mostrar();

Q_SIGNALS:
    // A tile or the account entry was chosen.
    void elegido(const QString& ruta);

private:
    std::function<VistaDelMenu()> vista_;
    QPointer<QWidget> columna_;
};

// While a support visit is open, a strip above the child says whose panel this is and offers
// to leave; otherwise only the child shows.
class ConAvisoDeVisita : public QWidget {
    Q_OBJECT
public:
    ConAvisoDeVisita(AuthProvider& auth, AppRouter& router, QWidget* hijo,
                     QWidget* parent = nullptr);

private:
    void seguir();
    void salir();

    AuthProvider& auth_;
    QPointer<AppRouter> router_;
    QFrame* aviso_;
    QLabel* texto_;
};
