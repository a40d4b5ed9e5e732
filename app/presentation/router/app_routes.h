#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The deep-link addresses other screens navigate to. An id in the path is percent-encoded as
// one segment; query values are form-encoded (a blank becomes "+").
namespace AppRoutes {

// "/conversations?abrir=<id>": the inbox with that conversation open.
QString conversacion(QStringView id);
// "/faqs/<id>/edit".
QString faqEdit(QStringView id);
// "/historia?paciente=<id>", then "&consulta=<id>" when one is given.
QString fichaClinica(QStringView paciente, std::optional<QString> consulta = std::nullopt);

}  // namespace AppRoutes
