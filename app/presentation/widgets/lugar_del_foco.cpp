/*
 * Remembers where the keyboard focus was and puts it back after widgets were hidden, disabled or
 * destroyed. The constructor records the widget and its parent chain as guarded pointers, plus
 * their object names. devolver later tries the widget itself, then a namesake under the nearest
 * visible ancestor, then that ancestor. Two free functions handle related cases: focusing the
 * first input of a container, and disabling a control without its focus jumping along the chain.
 */
#include "presentation/widgets/lugar_del_foco.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr const char* kFocoEnEspera = "foco-en-espera";

// TabFocus is a bit that StrongFocus and WheelFocus also contain, so only widgets without it, such
// as click-only ones, fail the last test.
bool puedeTomarElFoco(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// The non-empty object names from `w` up to `hasta` (left out), `w`'s first.
QStringList nombresHasta(const QWidget* w, const QWidget* hasta) {
    QStringList nombres;
    for (; w && w != hasta; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            nombres << w->objectName();
        }
    }
    return nombres;
}

}  // namespace

LugarDelFoco::LugarDelFoco(QWidget* foco) : foco_(foco) {
    if (!foco) {
        return;
    }
    nombres_ << foco->objectName();
    for (QWidget* w = foco->parentWidget(); w; w = w->parentWidget()) {
        ancestros_.emplace_back(w);
        nombres_ << w->objectName();
    }
}

LugarDelFoco LugarDelFoco::actual() {
    return LugarDelFoco(QApplication::focusWidget());
}

QWidget* LugarDelFoco::sucesor(QWidget* ancestro, qsizetype hasta) const {
    const QString& nombre = nombres_.front();
    if (nombre.isEmpty()) {
        return nullptr;
    }
    // nombres_ starts at the widget but ancestros_ at its parent, so the name of ancestros_[hasta]
    // is nombres_[hasta + 1] and the loop stops just below it. For hasta = 1 the path is the
    // widget's name and its parent's, skipping empty ones as nombresHasta does.
    QStringList camino;
    for (qsizetype i = 0; i <= hasta; ++i) {
        if (!nombres_[i].isEmpty()) {
            camino << nombres_[i];
        }
    }
    for (QWidget* candidato : ancestro->findChildren<QWidget*>(nombre)) {
        if (candidato != foco_ && puedeTomarElFoco(candidato) &&
            nombresHasta(candidato, ancestro) == camino) {
            return candidato;
        }
    }
    return nullptr;
}

namespace {

// A dialog that closes leaves no window active until the desktop picks one: the focus's window
// takes it back then.
void enfocar(QWidget* w, Qt::FocusReason razon) {
    w->setFocus(razon);
    const QWidget* activa = QApplication::activeWindow();
    if (!activa || !activa->isVisible()) {
        w->activateWindow();
    }
}

}  // namespace

bool LugarDelFoco::devolver(Qt::FocusReason razon) const {
    if (foco_ && foco_->isVisible() && foco_->isEnabled()) {
        enfocar(foco_, razon);
        return true;
    }
    // The nearest ancestor still shown; the names below it are those a successor carries.
    for (std::size_t i = 0; i < ancestros_.size(); ++i) {
        QWidget* ancestro = ancestros_[i];
        if (!ancestro || !ancestro->isVisible()) {
            continue;
        }
        if (QWidget* otro = sucesor(ancestro, qsizetype(i))) {
            enfocar(otro, razon);
            return true;
        }
        // Reaching the window without a successor means nothing closer is shown, so the focus is
        // left alone and the caller gets false.
        if (ancestro->isWindow()) {
            return false;
        }
        enfocar(ancestro, razon);
        return true;
    }
    return false;
}

bool enfocarPrimerCampo(QWidget* cuerpo) {
    if (!cuerpo) {
        return false;
    }
    const auto esCampo = [](QWidget* w) {
        return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
               qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
               qobject_cast<QComboBox*>(w);
    };
    // The keyboard's order is the focus chain; it leaves `cuerpo` at some point and comes back.
    QWidget* w = cuerpo->nextInFocusChain();
    // The cap ends the walk even if the chain never leads back to the container.
    for (int vueltas = 0; w && w != cuerpo && vueltas < 10000; ++vueltas) {
        if (cuerpo->isAncestorOf(w) && esCampo(w) && puedeTomarElFoco(w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
        w = w->nextInFocusChain();
    }
    return false;
}

void habilitarConSuFoco(QWidget* control, bool habilitado) {
    if (!control || control->isEnabled() == habilitado) {
        return;
    }
    QWidget* padre = control->parentWidget();
    if (!habilitado) {
        // The focus has to move before setEnabled(false), or Qt would pass it on first. The
        // property remembers whether this control held it.
        const bool loTiene = control->hasFocus() && padre;
        if (loTiene) {
            padre->setFocus(Qt::OtherFocusReason);
        }
        control->setProperty(kFocoEnEspera, loTiene);
        control->setEnabled(false);
        return;
    }
    control->setEnabled(true);
    // If the focus has left the parent meanwhile, it stays where it went.
    if (control->property(kFocoEnEspera).toBool() && padre && padre->hasFocus()) {
        control->setFocus(Qt::OtherFocusReason);
    }
    control->setProperty(kFocoEnEspera, false);
}
