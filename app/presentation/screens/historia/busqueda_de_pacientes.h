// The patients' search list of the clinical screens, one widget for both tabs.
#pragma once

#include "core/utils/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AppListView;
struct AppTheme;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
enum class Icono;

// The patients' list of the clinical screens: a field searched by name or cédula, the add
// button beside it, and the rows (one model row a patient) or a state in their place. A search
// is asked for (buscarPedido) 350 ms after the last change of the field; a row is chosen by a
// click or Enter (filaElegida). The list is as tall as its rows, so a short one leaves the page
// below it. The owner keeps the model and the states, and loads.
//
// With the owner's key `clave`: the field "<clave>-buscar", the button "<clave>-agregar", the
// list "<clave>-lista" and the spinner in its place "<clave>-cargando".
class BusquedaDePacientes : public QWidget {
    Q_OBJECT
public:
    struct Opciones {
        QString clave;
        // The glyph at the start of the field.
        Icono lupa;
        // Below this window width the add button carries its glyph alone.
        double anchoParaElTexto;
        // Only the user's edits start the pause (clearing the field from the code starts
        // none), and Enter searches at once; otherwise any change of the text starts it.
        bool soloLoQueEscribe = false;
    };

    // The glyphs take their colours from `tema`.
    BusquedaDePacientes(Clock& reloj, const AppTheme& tema, const Opciones& opciones,
                        QAbstractItemModel* modelo, QAbstractItemDelegate* filas, int altoDeFila,
                        QWidget* parent = nullptr);

    QLineEdit* buscar() const { return buscar_; }
    AppListView* lista() const { return lista_; }
    bool conFilas() const;

    // A widget put between the search and the list.
    void ponerDebajoDeLaBusqueda(QWidget* pieza);

    // What stands in the list's place: the spinner while `cargando` with no rows, else
    // `error()` when there is one, else `vacio()` with no rows; or the list itself.
    void pintar(bool cargando, const std::function<QWidget*()>& error,
                const std::function<QWidget*()>& vacio);

Q_SIGNALS:
    void buscarPedido();
    void agregarPedido();
    void filaElegida(int fila);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* vigilado, QEvent* event) override;

private:
    void ponerBotonDeAgregar();
    void ajustarAlto();

    Clock& reloj_;
    QString clave_;
    double anchoParaElTexto_;
    int altoDeFila_;
    TimerHandle espera_;
    QAbstractItemModel* modelo_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QPushButton* agregar_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    AppListView* lista_ = nullptr;
    QPointer<QWidget> pieza_;
};
