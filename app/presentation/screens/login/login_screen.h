#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AuthProvider;
class CandadoProvider;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
enum class MetodoDelCandado;

// The signed-in panel's door: e-mail, password and, when the server asks for it, the
// second-factor code; for an account that entered here before, entry without internet once the
// device lock confirms the person. It never navigates: the router follows the session holder.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // Without a device lock holder the offline entry stays hidden.
    LoginScreen(AuthProvider& auth, CandadoProvider* candado, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* panelDeMarca();
    QWidget* formulario();
    void pintar();
    void colocar();
    // The fields' messages; true when both are valid.
    bool validar();
    QCoro::Task<void> enviar();
    void abrirRecuperacion();

    void alCambiarCorreo(const QString& texto);
    QCoro::Task<void> buscarMetodo(QString correo);
    QCoro::Task<void> entrarSinConexion();
    QCoro::Task<bool> confirmarConPin(QString cuenta);

    AuthProvider& auth_;
    QPointer<CandadoProvider> candado_;

    QWidget* marca_ = nullptr;
    QWidget* marcaPequena_ = nullptr;
    QLineEdit* correo_ = nullptr;
    QLabel* errorCorreo_ = nullptr;
    QLineEdit* contrasena_ = nullptr;
    QLabel* errorContrasena_ = nullptr;
    QWidget* bloqueCodigo_ = nullptr;
    QLineEdit* codigo_ = nullptr;
    QCheckBox* recordar_ = nullptr;
    QLabel* subtituloRecordar_ = nullptr;
    QPushButton* olvide_ = nullptr;
    QFrame* aviso_ = nullptr;
    QLabel* textoDelAviso_ = nullptr;
    QPushButton* entrar_ = nullptr;
    QProgressBar* girando_ = nullptr;
    QPushButton* sinConexion_ = nullptr;

    bool codigoVisible_ = false;

    // The offline entry's look-up.
    QString ultimoCorreo_;
    std::optional<QString> cuenta_;
    std::optional<MetodoDelCandado> metodo_;
    bool ocupado_ = false;
};
