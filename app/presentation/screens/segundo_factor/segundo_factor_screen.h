#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthProvider;
class Clock;
class CodigoQr;
class FileSelector;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class SegundoFactorProvider;
class SegundoFactorRemoteDataSource;

// Switches the account's two-step verification on and off, shows the eight backup codes once
// when it is switched on and saves them as text or PDF. In its mandatory mode it stands alone
// in place of the panel under a bar of its own, and the only ways out are signing out or
// finishing the set-up; otherwise it is a page under its host's bar.
// The state lives in a SegundoFactorProvider of its own, so the codes go with the screen.
class SegundoFactorScreen : public QWidget {
    Q_OBJECT
public:
    // Without a file selector the documents cannot be saved (the failure notice says so).
    SegundoFactorScreen(SegundoFactorRemoteDataSource& segundoFactor, AuthProvider& auth,
                        bool obligatorio, FileSelector* selector = nullptr,
                        QWidget* parent = nullptr);
    ~SegundoFactorScreen() override;

    bool obligatorio() const { return obligatorio_; }
    SegundoFactorProvider& holder() const { return *holder_; }

private:
    QWidget* barra();
    QWidget* introduccion();
    QWidget* pasoDelQr();
    QWidget* bloqueDeCodigos();
    QWidget* yaPuesto();
    void pintar();
    void pintarCodigos();
    void confirmarSiSePuede();
    QCoro::Task<void> confirmar(QString codigo);
    QCoro::Task<void> apagar();
    QCoro::Task<void> guardar(bool pdf);

    AuthProvider& auth_;
    bool obligatorio_;
    FileSelector* selector_;
    SegundoFactorProvider* holder_;
    const Clock& reloj_;  // the documents' moment

    QPushButton* salir_ = nullptr;
    QProgressBar* cargando_ = nullptr;
    QWidget* desplazable_ = nullptr;
    QWidget* contenido_ = nullptr;
    QWidget* avisoObligatorio_ = nullptr;
    QWidget* intro_ = nullptr;
    QPushButton* activar_ = nullptr;
    QWidget* qr_ = nullptr;
    CodigoQr* dibujoQr_ = nullptr;
    QLabel* secreto_ = nullptr;
    QLineEdit* codigo_ = nullptr;
    QPushButton* confirmar_ = nullptr;
    QWidget* codigos_ = nullptr;
    QGridLayout* rejilla_ = nullptr;
    QStringList codigosPintados_;
    QPushButton* entrar_ = nullptr;
    QWidget* activo_ = nullptr;
    QLabel* quedan_ = nullptr;
    QPushButton* quitar_ = nullptr;
};
