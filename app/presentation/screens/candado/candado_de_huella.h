#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AuthProvider;
class CandadoProvider;
class PantallaDelCandado;

// Covers `contenido` edge to edge with the lock screen while the device lock is closed; the
// content stays in place with its state but takes no input. A fresh lock screen is made at
// each lock, so its error and failed attempt start empty.
class CandadoDeHuella : public QWidget {
    Q_OBJECT
public:
    // Without a session holder the lock screen greets nobody and its password path does nothing.
    CandadoDeHuella(CandadoProvider& candado, AuthProvider* auth, QWidget* contenido,
                    QWidget* parent = nullptr);

    QWidget* contenido() const { return contenido_; }
    // The lock screen while locked, else nothing.
    QWidget* pantalla() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void seguir();

    CandadoProvider& candado_;
    QPointer<AuthProvider> auth_;
    QWidget* contenido_;
    QPointer<PantallaDelCandado> pantalla_;
};

// Leaves `contenido` as it is and, when the device lock says the offer is due, asks once
// whether to use the system's verification (where there is one) or a PIN.
class OfertaDeHuella : public QWidget {
    Q_OBJECT
public:
    OfertaDeHuella(CandadoProvider& candado, QWidget* contenido, QWidget* parent = nullptr);

private:
    void seguir();
    QCoro::Task<void> ofertar();

    CandadoProvider& candado_;
    bool corriendo_ = false;
};
