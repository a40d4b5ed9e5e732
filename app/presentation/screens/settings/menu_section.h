#pragma once

#include "data/datasources/menu_remote_datasource.h"
#include "presentation/screens/settings/servicios_del_menu.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class AppSwitch;
class ErrorState;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The button menu's card: the greeting, the switch and the tree of options with one level of
// sub-options, each row with its moves, edit and delete. It shows MenuProvider and changes the
// menu only through it; owners and administrators manage it, everyone may switch it.
class MenuSection : public QWidget {
    Q_OBJECT
public:
    explicit MenuSection(ServiciosDelMenu servicios, QWidget* parent = nullptr);

    // Opens the editor on `opcion`, or on a new option under `padreId` (a main one without),
    // and says so once a save closed it.
    QCoro::Task<void> editar(std::optional<MenuOption> opcion = {},
                             std::optional<QString> padreId = {});
    // Asks, then deletes; a failure is shown.
    QCoro::Task<void> borrar(MenuOption opcion);
    // Sends this value of the switch with the greeting as typed.
    QCoro::Task<void> guardarAjustes(bool menuEnabled);

private:
    void construir();
    void refrescar();
    void construirArbol();
    QWidget* rama(const std::vector<MenuOption>& principales, std::size_t i, QWidget* parent);

    ServiciosDelMenu servicios_;
    const bool gestiona_;
    bool saludoLleno_ = false;
    AppSwitch* interruptor_ = nullptr;
    QWidget* cargando_ = nullptr;
    QWidget* lugarDelError_ = nullptr;
    QPointer<ErrorState> error_;
    QString errorMostrado_;
    QWidget* contenido_ = nullptr;
    QPlainTextEdit* saludo_ = nullptr;
    QPushButton* guardarSaludo_ = nullptr;
    QLabel* cuenta_ = nullptr;
    QPushButton* anadir_ = nullptr;
    QWidget* notaWhatsApp_ = nullptr;
    QLabel* vacio_ = nullptr;
    QVBoxLayout* lugarDelArbol_ = nullptr;
    QPointer<QWidget> arbol_;
};
