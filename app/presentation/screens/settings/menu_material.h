#pragma once

#include "data/datasources/menu_remote_datasource.h"
#include "presentation/screens/settings/servicios_del_menu.h"

#include <QString>
#include <QWidget>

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
    ServiciosDelMenu servicios_;
    MenuOption opcion_;
};
