#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class AuthProvider;
class CajaDeError;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class UserProvider;

// The messages of the three fields of the password change; none where a field is valid.
struct ErroresDelCambio {
    std::optional<QString> temporal{};
    std::optional<QString> nueva{};
    std::optional<QString> repetir{};

    bool valido() const { return !temporal && !nueva && !repetir; }
    bool operator==(const ErroresDelCambio&) const = default;
};

// The messages that depend on which password the change starts from.
struct TextosDelCambio {
    // The first field is empty.
    QString falta;
    // The new password is the first one again.
    QString igual;
    // The repetition differs.
    QString distintas;
};

// The texts of the change from a temporary password.
TextosDelCambio textosDelCambioTemporal();

// Each field's first failing rule. Only A-Z and a-z count as letters and 0-9 as digits; the
// length is the text's as typed, untrimmed.
ErroresDelCambio validarCambioDeContrasena(
    const QString& temporal, const QString& nueva, const QString& repetir,
    const TextosDelCambio& textos = textosDelCambioTemporal());

// How a password change ended.
struct FinDelCambio {
    // The server took the new password and the session holder has it.
    bool hecho = false;
    // The server's refusal; none when done or when the attempt failed without an answer.
    std::optional<QString> rechazo;
};

// Changes the own password and, once the server took it, hands the token it answered (or
// none) and the new password to the session holder, which goes on with them.
QCoro::Task<FinDelCambio> cambiarLaContrasena(UserProvider& usuarios, AuthProvider& auth,
                                              QString actual, QString nueva);

// What a user signed in with a temporary password sees instead of the panel: the temporary
// password and a new one typed twice. A successful change hands the new token (or none) and
// password to the session holder, which clears the obligation; the frame then opens the panel.
// The only other way out is signing out.
class CambioObligatorioScreen : public QWidget {
    Q_OBJECT
public:
    CambioObligatorioScreen(AuthProvider& auth, UserProvider& usuarios, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A labelled password field with its hint and its error line.
    struct Campo {
        QWidget* bloque = nullptr;
        QLineEdit* campo = nullptr;
        QLabel* ayuda = nullptr;
        QLabel* error = nullptr;
    };

    QWidget* tarjeta();
    Campo campo(const QString& etiqueta, const QString& clave, const std::optional<QString>& ayuda,
                bool llave, QWidget* parent);
    void pintar();
    // Shows the fields' messages; true when all three are valid.
    bool validar();
    QCoro::Task<void> guardar();

    AuthProvider& auth_;
    UserProvider& usuarios_;

    QLabel* explicacion_ = nullptr;
    Campo temporal_;
    Campo nueva_;
    Campo repetir_;
    CajaDeError* error_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* girando_ = nullptr;
    QPushButton* cerrarSesion_ = nullptr;
    bool enfocado_ = false;
};
