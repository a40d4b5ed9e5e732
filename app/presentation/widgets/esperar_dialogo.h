#pragma once

#include <QDialog>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <coroutine>

// Awaits the end of a dialog through its finished signal, never a nested exec(): the
// result code, or QDialog::Rejected when the dialog is destroyed first (given on a later turn
// of the event loop, so an owner destroyed with its dialog is gone by then).
class FinDelDialogo {
public:
    explicit FinDelDialogo(QDialog* dialogo) : dialogo_(dialogo) {}

    bool await_ready() const noexcept { return !dialogo_; }
    void await_suspend(std::coroutine_handle<> seguir);
    int await_resume() const noexcept { return resultado_; }

private:
    QPointer<QDialog> dialogo_;
    int resultado_ = QDialog::Rejected;
};

// Opens `dialogo` (window-modal, not exec) unless it is showing already, and gives its result
// when it finishes, with the keyboard focus given back to where it was when it opened
// (LugarDelFoco).
QCoro::Task<int> esperarDialogo(QDialog* dialogo);
