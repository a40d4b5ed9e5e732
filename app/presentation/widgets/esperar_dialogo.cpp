#include "presentation/widgets/esperar_dialogo.h"

#include "presentation/widgets/lugar_del_foco.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <memory>

void FinDelDialogo::await_suspend(std::coroutine_handle<> seguir) {
    // Both connections go as soon as either fires, so the coroutine resumes exactly once.
    struct Enlaces {
        QMetaObject::Connection fin;
        QMetaObject::Connection muerte;
        bool hecho = false;
    };
    auto enlaces = std::make_shared<Enlaces>();
    auto terminar = [this, enlaces, seguir](int resultado) {
        if (enlaces->hecho) {
            return;
        }
        enlaces->hecho = true;
        QObject::disconnect(enlaces->fin);
        QObject::disconnect(enlaces->muerte);
        resultado_ = resultado;
        seguir.resume();
    };
    enlaces->fin = QObject::connect(dialogo_, &QDialog::finished, terminar);
    // A dialog that goes with its owner (a screen, a view) goes while the owner is being
    // destroyed, when a QPointer to the owner still holds: the coroutine goes on only on a
    // later turn of the event loop, once the owner has gone, so it sees that it has.
    enlaces->muerte = QObject::connect(dialogo_, &QObject::destroyed, [terminar] {
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [terminar] { terminar(QDialog::Rejected); });
    });
}

QCoro::Task<int> esperarDialogo(QDialog* dialogo) {
    LugarDelFoco antes;
    if (QWidget* foco = QApplication::focusWidget();
        foco && dialogo && foco != dialogo && !dialogo->isAncestorOf(foco)) {
        antes = LugarDelFoco(foco);
    }
    if (dialogo && !dialogo->isVisible()) {
        dialogo->open();
    }
    const int resultado = co_await FinDelDialogo(dialogo);
    // The window under it gets the focus back where it was, not on its first control.
    antes.devolver();
    co_return resultado;
}
