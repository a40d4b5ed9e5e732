#pragma once

#include <QPointer>
#include <QWidget>

class AppRouter;
class AvisosDePagoProvider;
class QFrame;
class QLabel;
class QPushButton;

// The payment strip above a page of the frame: the holder's line with a bell, " No se pudo
// actualizar el aviso; reintentando…" after a failed refresh, "Revisar" for the platform's
// operator and a refresh button. Without a line only the page shows.
class AvisosDePago : public QWidget {
    Q_OBJECT
public:
    AvisosDePago(AvisosDePagoProvider& avisos, AppRouter* router, QWidget* hijo,
                 QWidget* parent = nullptr);

private:
    void seguir();

    QPointer<AvisosDePagoProvider> avisos_;
    QPointer<AppRouter> router_;
    QFrame* franja_;
    QLabel* texto_;
    QPushButton* revisar_;
};
