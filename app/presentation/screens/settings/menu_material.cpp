#include "presentation/screens/settings/menu_material.h"

MaterialDeOpcion::MaterialDeOpcion(ServiciosDelMenu servicios, MenuOption opcion, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)), opcion_(std::move(opcion)) {}

QString MaterialDeOpcion::tipoDe(const QString&) { return {}; }

QString MaterialDeOpcion::tamano(qint64) { return {}; }
