#pragma once

#include "core/pdf/hoja.h"
#include "core/utils/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

// A prescription's data as the document reads them; missing values print empty.
struct _Receta {
    _Receta(const Json& datos, const QDateTime& ahora);

    QString numero;
    QDateTime emitida;  // `ahora` when absent or unreadable
    QString ciudad;
    QString validaHasta;  // a day key
    qint64 vigenciaDias = 0;
    Json establecimiento;
    Json prescriptor;
    Json paciente;
    Json alergias;
    std::vector<Json> diagnosticos;
    std::vector<Json> medicamentos;
    QString indicaciones;
    QString signosAlarma;

    QString prescriptorNombre() const;
    // Each entry of the allergies' `lista` as text (empty ones kept); none when it is no list.
    QStringList listaDeAlergias() const;
};

// One half of the page, a column that runs onto pages of its own: its body goes from the y its
// header gives down to 469.
struct _Mitad {
    static constexpr double kAncho = 386;
    static constexpr double kLimite = 469;

    // Places the column's header on the current page; gives the y where the body starts.
    using Encabezado = std::function<double(double x, bool continua)>;

    _Mitad(HojaDeReceta& hoja, double x, Encabezado encabezado)
        : hoja(hoja), x(x), encabezado(std::move(encabezado)) {}

    HojaDeReceta& hoja;
    double x;
    Encabezado encabezado;
    int pagina = 0;
    double y = 0;
    double arriba = 0;  // where the body starts on each of the column's pages

    // One text of a block, as `texto` places it.
    struct Renglon {
        QString texto;
        Estilo estilo;
        double sangria = 0;
        double despues = 0;
    };

    void empezar();
    // Goes on to the column's next page when `alto` does not fit above the limit.
    void sitio(double alto);
    // Each line of the text flows at the indent; a blank line keeps one line of space.
    void texto(const QString& texto, const Estilo& estilo, double sangria, double despues);
    // The texts one under the other on one page, from the first line to the last.
    double alto(const std::vector<Renglon>& bloque) const;
    // The room the block needs where it starts: all of it when it fits a page of the column,
    // else `minimo`, and it breaks between pages.
    double sitioPara(const std::vector<Renglon>& bloque, double minimo) const;
    // The texts one under the other, kept on one page when they fit one.
    void juntos(const std::vector<Renglon>& bloque, double minimo);
    // A section label in upper case, on the page where the `siguiente` points of what it heads
    // start.
    void etiqueta(const QString& texto, double siguiente, std::optional<Tono> tono = std::nullopt);

private:
    double siguiente_();
};

// The prescription on an A4 landscape page cut in two: the pharmacy's half at the left and the
// patient's at the right, each running onto further pages of its own. Every page that holds a
// signature block names its place under "/VelarixFirma", so a stamp stands over each rule.
// `ahora` stands for a missing issue or annulment time. Throws CaracterNoRepresentable for a
// text the fonts cannot draw, before any bytes exist.
QCoro::Task<QByteArray> armarRecetaPdf(Json datos, QByteArray negrita, QByteArray regular,
                                       QDateTime ahora, std::optional<Json> anulada = std::nullopt,
                                       bool copia = false);
