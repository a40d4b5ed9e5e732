#pragma once

#include "presentation/widgets/lugar_del_foco.h"

#include <QDialog>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

// How a sheet sits in its window.
struct SheetOptions {
    // Width limit of the dialog form (wide windows).
    int maxWidth = 720;
    // Height limit of the dialog form; it is never taller than the window allows either.
    int maxHeight = QWIDGETSIZE_MAX;
    // Share of the window height the bottom sheet takes (narrow windows).
    double mobileHeightFactor = 0.92;
    // The bottom sheet as high as its content, up to that share, instead of always that share.
    bool fitContent = false;
    // A click on the shade or Escape rejects it.
    bool dismissible = true;
    // The bottom sheet shows a drag handle above its content.
    bool dragHandle = false;
};

// The one way screens open a form over a page: below 700 logical pixels of window width a
// bottom sheet with round top corners across the window's foot, otherwise a centred dialog at
// most `maxWidth` wide and `maxHeight` high. Both sit inside the window over a shade and are
// placed again when the window is resized (across the breakpoint too) and when their
// content's size changes (a message line that shows, a row that comes). The sheet owns its
// content and goes when it finishes. Enter presses its main button: the one set as default,
// else the filled or dangerous one, else the only one. Once it closes, the keyboard focus goes
// back to where it was when it opened (LugarDelFoco).
class AppSheet : public QDialog {
    Q_OBJECT
public:
    AppSheet(QWidget* host, QWidget* content, SheetOptions options = {});

    // Shows the sheet and gives its result code when it finishes (QDialog::Rejected when it
    // is dismissed or destroyed).
    QCoro::Task<int> abrir();

    bool isBottomSheet() const { return inferior_; }
    QWidget* content() const { return contenido_; }
    const SheetOptions& options() const { return opciones_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void marcarPrincipal();
    void colocar();

    QWidget* ventana_;
    QWidget* velo_;
    QWidget* contenido_;
    SheetOptions opciones_;
    bool inferior_ = false;
    LugarDelFoco focoAlAbrir_;
};

// A form in a sheet whose own controls end it with a yes or a no (saved; its cross or
// "Cancelar"), told apart from a dismissal of the sheet (the shade, Escape, the window going).
// Ends the sheet that holds `contenido` with that answer.
void terminarHojaDeFormulario(QWidget* contenido, bool si);
// Opens `hoja` and gives that answer, or none when the sheet was dismissed.
QCoro::Task<std::optional<bool>> abrirHojaDeFormulario(AppSheet* hoja);
