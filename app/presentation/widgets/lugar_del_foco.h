#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

// Where the keyboard focus is, noted to give it back once a sheet, a dialog or a page closes,
// or once the piece that held it was built again. Given back to the same widget while it lives
// and shows; else to the one that took its place, found by the same object names from it up to
// its nearest ancestor still shown; else to that ancestor itself (never the window), so the
// focus stays where the person was instead of falling to the window's first control.
class LugarDelFoco {
public:
    LugarDelFoco() = default;
    explicit LugarDelFoco(QWidget* foco);

    // The application's focus widget now; nothing noted when there is none.
    static LugarDelFoco actual();

    bool vacio() const { return ancestros_.empty() && !foco_; }
    QWidget* widget() const { return foco_; }

    // Gives the focus back as above; false when nothing of that place is shown any more.
    bool devolver(Qt::FocusReason razon = Qt::OtherFocusReason) const;

private:
    QWidget* sucesor(QWidget* ancestro, qsizetype hasta) const;

    QPointer<QWidget> foco_;
    // The object names of the widget and of its ancestors, the widget's first.
    QStringList nombres_;
    // Its ancestors from its parent up, the window last.
    std::vector<QPointer<QWidget>> ancestros_;
};

// A full-window editor starts on its first field: the first text field, text box, number or
// date field or drop-down of `cuerpo` in the order of the keyboard, shown and enabled. False
// when it has none.
bool enfocarPrimerCampo(QWidget* cuerpo);

// Turns `control` on or off. Qt hands the focus of a control turned off to the next one of the
// window's chain, and a scrolling view around that one jumps to it; here the focus rests on the
// control's parent meanwhile and comes back once the control is on again (a save button while
// it saves).
void habilitarConSuFoco(QWidget* control, bool habilitado);
