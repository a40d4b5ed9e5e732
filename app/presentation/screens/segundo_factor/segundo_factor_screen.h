#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthProvider;
class SegundoFactorRemoteDataSource;

// The second-factor set-up. In its mandatory mode it stands alone in place of the panel and
// offers only to sign out until the set-up is done.
class SegundoFactorScreen : public QWidget {
    Q_OBJECT
public:
    SegundoFactorScreen(SegundoFactorRemoteDataSource& segundoFactor, AuthProvider& auth,
                        bool obligatorio, QWidget* parent = nullptr);

    bool obligatorio() const { return obligatorio_; }

private:
    QCoro::Task<void> cerrarSesion();

    SegundoFactorRemoteDataSource& segundoFactor_;
    AuthProvider& auth_;
    bool obligatorio_;
};
