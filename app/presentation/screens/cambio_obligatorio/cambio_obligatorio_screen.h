#pragma once

#include <QWidget>

class AuthProvider;
class UserProvider;

// The forced password change; for now only its title.
class CambioObligatorioScreen : public QWidget {
    Q_OBJECT
public:
    CambioObligatorioScreen(AuthProvider& auth, UserProvider& usuarios, QWidget* parent = nullptr);
};
