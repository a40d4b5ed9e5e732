#pragma once

#include "domain/entities/admin_user_detail.h"
#include "presentation/screens/equipo/user_form_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class BotonFlotante;
class PlazasDelEquipo;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// "Equipo": the business's accounts with their role and state, the seats card, a search that
// reloads 400 ms after the last keystroke, and per account its edit, new password, sessions
// closed and removal. The list belongs to the session's holder: a screen opened again shows it
// as it was, without a request. Pulled down or F5 reloads quietly. Keys: "equipo",
// "equipo-subtitulo", "equipo-nueva", "equipo-nueva-flotante", "equipo-buscar",
// "equipo-limpiar", "equipo-cargando", "equipo-error", "equipo-vacio", "equipo-lista",
// "cuenta-<id or row>" with "-menu" and its entries "-edit", "-password", "-sesiones",
// "-delete", "-tu".
class UserListScreen : public QWidget {
    Q_OBJECT
public:
    explicit UserListScreen(ServiciosDelEquipo servicios, QWidget* parent = nullptr);
    ~UserListScreen() override;

    QCoro::Task<void> recargar();
    QCoro::Task<void> openForm(std::optional<AdminUserDetail> user = std::nullopt);
    QCoro::Task<void> resetPassword(AdminUserDetail user);
    QCoro::Task<void> cerrarSesiones(AdminUserDetail user);
    QCoro::Task<void> confirmDelete(AdminUserDetail user);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void mostrar();
    void ponerBotones();
    QWidget* cuerpo();
    QWidget* tarjetaDe(const AdminUserDetail& cuenta, int fila, QWidget* parent);

    ServiciosDelEquipo servicios_;
    QLabel* subtitulo_ = nullptr;
    QPushButton* nueva_ = nullptr;
    BotonFlotante* flotante_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QAction* limpiar_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* pieza_ = nullptr;
    QScrollArea* columna_ = nullptr;
    bool movilAlPintar_ = false;
};
