#pragma once

#include "data/datasources/menu_remote_datasource.h"
#include "presentation/screens/settings/servicios_del_menu.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The material a saved option sends after its reply: files, links and places, added and
// removed through MenuProvider. It keeps no data of its own and follows the holder.
class MaterialDeOpcion : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximo = 6;
    static constexpr qint64 kBytesMaximos = 16 * 1024 * 1024;

    MaterialDeOpcion(ServiciosDelMenu servicios, MenuOption opcion, QWidget* parent = nullptr);

    // The media type an upload is sent with, from the file's extension in any case.
    static QString tipoDe(const QString& extension);
    // "1.5 MB" from a mebibyte up, else whole kibibytes rounded up: "1 KB", "0 KB".
    static QString tamano(qint64 bytes);

private:
    // The rows and the buttons as the holder has them now.
    void mostrar();
    QCoro::Task<void> subir();
    QCoro::Task<void> anadirEnlace();
    QCoro::Task<void> anadirUbicacion();

    ServiciosDelMenu servicios_;
    MenuOption opcion_;
    QWidget* lista_ = nullptr;
    QVBoxLayout* filas_ = nullptr;
    QLabel* vacio_ = nullptr;
    QPushButton* subir_ = nullptr;
    QPushButton* enlace_ = nullptr;
    QPushButton* ubicacion_ = nullptr;
    QLabel* limite_ = nullptr;
};
