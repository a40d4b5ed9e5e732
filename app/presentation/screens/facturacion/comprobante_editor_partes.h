/*
 * Holds the codes the invoice editor compares with and the builders that give its fields one look.
 * The builders return widgets already named and filled, and leave the signals to the caller, who
 * also places the result in a layout.
 */
#pragma once

// What the invoice editor's sources share: codes and field builders. Only they include it.

#include "domain/entities/facturacion.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable_recortado.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

inline const QString kBorrador = QStringLiteral("borrador");
inline const QString kConsumidorFinal = QStringLiteral("07");
inline const QString kEfectivo = QStringLiteral("01");

// A choice over a catalogue, showing `actual`; a code the catalogue lacks shows as itself.
inline DesplegableRecortado* eleccion(const CatalogoFiscal& catalogo, const QString& actual,
                                      const QString& etiqueta, const QString& clave,
                                      QWidget* parent) {
    auto* lista = new DesplegableRecortado(parent);
    lista->setObjectName(clave);
    lista->setAccessibleName(etiqueta);
    for (const auto& [codigo, texto] : catalogo) {
        // The user sees the text and the code travels as item data, which is what the handlers
        // read back.
        lista->addItem(texto, codigo);
    }
    lista->setPlaceholderText(actual);
    // findData gives -1 for a code that is not listed. That selects nothing, and an unselected
    // list draws its placeholder, set above to the code.
    lista->setCurrentIndex(lista->findData(actual));
    return lista;
}

// A field under its label.
inline QWidget* campoConEtiqueta(const QString& etiqueta, QWidget* campo, QWidget* parent) {
    auto* bloque = new QWidget(parent);
    auto* filas = new QVBoxLayout(bloque);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(4);
    filas->addWidget(etiquetaDeCampo(etiqueta, bloque));
    // The block takes the field over, so callers can create it without a parent.
    campo->setParent(bloque);
    campo->setAccessibleName(etiqueta);
    filas->addWidget(campo);
    return bloque;
}

inline QLineEdit* lineaDeTexto(const QString& texto, const QString& clave) {
    auto* linea = new QLineEdit(texto);
    linea->setObjectName(clave);
    return linea;
}

inline QLabel* tituloDelFormulario(const QString& texto, QWidget* parent) {
    QLabel* l = tituloDeSeccion(texto, parent);
    l->setContentsMargins(0, 8, 0, 4);
    return l;
}
