/*
 * Builds each address as text, encoding an id for the place it lands in: a path segment or a query
 * value.
 */
#include "presentation/router/app_routes.h"

#include "core/network/encoding.h"

namespace AppRoutes {

QString conversacion(QStringView id) {
    return QStringLiteral("/conversations?abrir=") + codificarFormulario(id);
}

QString faqEdit(QStringView id) {
    return Ruta(QStringLiteral("/faqs")).segmento(id).segmento(u"edit").texto();
}

QString fichaClinica(QStringView paciente, std::optional<QString> consulta) {
    QString ruta = QStringLiteral("/historia?paciente=") + codificarFormulario(paciente);
    // An empty id that is given still adds "&consulta="; only nullopt leaves it out.
    if (consulta) {
        ruta += QStringLiteral("&consulta=") + codificarFormulario(*consulta);
    }
    return ruta;
}

}  // namespace AppRoutes
