#include "data/models/faq_model.h"

#include "core/utils/fechas.h"
#include "core/utils/lectores.h"

namespace {

// A list's items or a text's comma pieces, trimmed, without empty ones.
QStringList textosDe(const Json& valor) {
    QStringList piezas;
    if (valor.is_array()) {
        for (const Json& item : valor) {
            piezas.append(textoDeValor(item).trimmed());
        }
    } else if (valor.is_string()) {
        piezas = textoDeValor(valor).split(u',');
        for (QString& pieza : piezas) {
            pieza = pieza.trimmed();
        }
    }
    piezas.removeAll(QString());
    return piezas;
}

// "isActive", else "active": a flag as is, a number unless 0, a text "true" (any case) or "1";
// anything else (an object, a list, nothing) is switched on.
bool activa(const Json& json) {
    const Json& isActive = miembro(json, "isActive");
    const Json& valor = isActive.is_null() ? miembro(json, "active") : isActive;
    if (valor.is_boolean()) {
        return valor.get<bool>();
    }
    if (valor.is_number()) {
        return valor.get<double>() != 0;
    }
    if (valor.is_string()) {
        const QString texto = textoDeValor(valor);
        return texto.compare(u"true", Qt::CaseInsensitive) == 0 || texto == u"1";
    }
    return true;
}

// An ISO text (without a zone, the device's wall time of that date) or milliseconds since the
// epoch, in local time.
std::optional<QDateTime> fechaDe(const Json& valor) {
    if (valor.is_number_integer()) {
        return QDateTime::fromMSecsSinceEpoch(numeroTruncado(valor)).toLocalTime();
    }
    if (!valor.is_string()) {
        return std::nullopt;
    }
    return leerInstanteLocal(textoDeValor(valor));
}

std::optional<QString> noVacio(const Json& valor) {
    const QString texto = textoDeValor(valor);
    return texto.isEmpty() ? std::nullopt : std::optional<QString>(texto);
}

}  // namespace

Faq FaqModel::fromJson(const Json& json) {
    Faq faq;
    const Json& id = miembro(json, "id");
    faq.id = noVacio(id.is_null() ? miembro(json, "_id") : id);
    faq.question = comoTexto(json, "question");
    faq.answer = comoTexto(json, "answer");
    faq.keywords = textosDe(miembro(json, "keywords"));
    faq.channels = textosDe(miembro(json, "channels"));
    faq.isActive = activa(json);
    faq.priority = enteroLeido(miembro(json, "priority")).value_or(0);
    faq.category = noVacio(miembro(json, "category"));
    faq.createdAt = fechaDe(miembro(json, "createdAt"));
    faq.updatedAt = fechaDe(miembro(json, "updatedAt"));
    return faq;
}

Json FaqModel::toJson(const Faq& faq) {
    Json json = {{"question", faq.question.trimmed().toStdString()},
                 {"answer", faq.answer.trimmed().toStdString()},
                 {"keywords", listaDeTextos(faq.keywords)},
                 {"channels", listaDeTextos(faq.channels)},
                 {"isActive", faq.isActive},
                 {"priority", faq.priority}};
    if (const QString categoria = faq.category.value_or(QString()).trimmed();
        !categoria.isEmpty()) {
        json["category"] = categoria.toStdString();
    }
    return json;
}
