#pragma once

#include <QString>
#include <QWidget>

#include <functional>

struct HcCertificadoResumen;
struct HcFicha;
struct HcRecetaResumen;

// The prescriptions and the certificates of a patient file, two twin lists of cards drawn from
// the loaded file. They keep no state: the file makes them anew after each load, and what they
// start (a new one, opening one) is the file's.

// The state line of a row: "Sin emitir", "ANULADA" (": " and the reason when given), how it was
// signed, or "Emitida · sin la firmada subida"; a certificate's words are masculine and an
// unsigned one reads "Emitido".
QString estadoDeReceta(const HcRecetaResumen& receta);
QString estadoDeCertificado(const HcCertificadoResumen& certificado);

// "Borrador de receta" or "Receta N.º 000123"; the kind's name, with " N.º " and the number
// once it has one.
QString tituloDeReceta(const HcRecetaResumen& receta);
QString tituloDeCertificado(const HcCertificadoResumen& certificado);

// The line under the title, joined by " · ": the day it was issued (else made) as "d MMM y",
// the professional (also when unnamed), the medicines or a rest's days, the state line, and
// "sin conexión, se sube al volver" while it waits to go up.
QString subtituloDeReceta(const HcRecetaResumen& receta);
QString subtituloDeCertificado(const HcCertificadoResumen& certificado);

// The file's prescriptions ("recetas"): a note with "Nueva receta" ("receta-nueva"), "Todavía
// no hay recetas." ("recetas-vacia") without any, else a card "receta-" + id per row, in the
// file's order, whose tap (or Enter) hands the row to `abrir`.
class RecetasTab : public QWidget {
    Q_OBJECT
public:
    RecetasTab(const HcFicha& ficha, std::function<void()> nuevaReceta,
               std::function<void(const HcRecetaResumen&)> abrir, QWidget* parent = nullptr);
};

// The file's certificates ("certificados"): a note, the buttons "Constancia de atención"
// ("certificado-nuevo-atencion") and "Certificado de reposo" ("certificado-nuevo-reposo"),
// which hand their kind to `nuevoCertificado`, "Todavía no hay certificados."
// ("certificados-vacia") without any, else a card "certificado-" + id per row, in the file's
// order, whose tap (or Enter) hands the row to `abrir`.
class CertificadosTab : public QWidget {
    Q_OBJECT
public:
    CertificadosTab(const HcFicha& ficha, std::function<void(const QString& tipo)> nuevoCertificado,
                    std::function<void(const HcCertificadoResumen&)> abrir,
                    QWidget* parent = nullptr);
};
