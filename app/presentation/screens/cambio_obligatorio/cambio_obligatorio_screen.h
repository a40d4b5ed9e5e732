#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class AuthProvider;
class CajaDeError;
class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class UserProvider;

// The messages of the three fields of the password change; none where a field is valid.
struct ErroresDelCambio {
    std::optional<QString> temporal;
    std::optional<QString> nueva;
    std::optional<QString> repetir;

    bool valido() const { return !temporal && !nueva && !repetir; }
    bool operator==(const ErroresDelCambio&) const = default;
};

// Each field's first failing rule. Only A-Z and a-z count as letters and 0-9 as digits; the
// length is the text's as typed, untrimmed.
ErroresDelCambio validarCambioDeContrasena(const QString& temporal, const QString& nueva,
                                           const QString& repetir);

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
    QAction* ojo_ = nullptr;
    CajaDeError* error_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* girando_ = nullptr;
    QPushButton* cerrarSesion_ = nullptr;
    bool enfocado_ = false;
};
