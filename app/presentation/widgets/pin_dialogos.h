#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

// The device PIN's field: digits only (anything else typed is dropped), at most six, shown as
// dots in large spaced type. Reaching the sixth digit or pressing Enter runs the action.
class CampoDePin : public QWidget {
    Q_OBJECT
public:
    // `clave` becomes the text field's objectName.
    CampoDePin(const QString& clave, const QString& etiqueta, bool autofocus,
               std::function<void()> accion = {}, QWidget* parent = nullptr);

    QLineEdit* campo() const { return campo_; }
    QString texto() const;
    void limpiar();
    // None hides the error line.
    void setError(const std::optional<QString>& error);
    QString error() const;
    // An empty action runs nothing.
    void setAccion(std::function<void()> accion) { accion_ = std::move(accion); }

private:
    QLineEdit* campo_;
    QLabel* error_;
    std::function<void()> accion_;
};

// Asks once for a PIN: the typed text, or none when cancelled. It does not check the PIN.
QCoro::Task<std::optional<QString>> pedirPin(QWidget* sobre, QString titulo, QString boton,
                                             std::optional<QString> error);

// Asks for a new PIN typed twice: the six digits, or none when cancelled.
QCoro::Task<std::optional<QString>> pedirPinNuevo(QWidget* sobre,
                                                  std::optional<QString> explicacion = {});
