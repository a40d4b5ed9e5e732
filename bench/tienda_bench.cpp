// The catalogue's content is built each time a catalogue is previewed, printed or sent to the
// assistant, right after the shop's answer is read; the register works its combos out on every
// change of the ticket. Each is set beside its floor: reading the same answer, and sorting the
// same units by price.
#include "core/catalogo/catalogo_datos.h"
#include "core/tienda/combos.h"
#include "domain/entities/caja.h"
#include "presentation/providers/caja_provider.h"
#include "presentation/providers/ticket_de_caja.h"
#include "presentation/screens/productos/productos_screen.h"
#include "presentation/screens/tienda/vender_screen.h"

#include "cliente_de_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

// Products are spread over the sections by i % kSecciones, so each of the 20 sections gets 100 of
// the 2,000 products.
constexpr int kProductos = 2000;
constexpr int kSecciones = 20;

// Builds the shop's answer as a Json value in memory. armar2000 and leer2000 both start from it,
// so the assembled catalogue and its floor work on the same products, and nothing in it depends on
// the clock or on chance.
Json respuestaDeCatalogo() {
    Json datos = Json::object();
    datos["fecha"] = "2025-03-01T10:00:00";
    datos["tienda"] = Json::parse(R"({"nombre":"Bisutería Luna","colores":{"fondo":"#FFFFFF",
        "principal":"#111111","secundario":"#EEEEEE","acento":"#D97706","bordes":"#DDDDDD",
        "disponible":"#16A34A"},"whatsapp":"+593 99 123 4567","direccion":"https://luna.tienda.ec",
        "aviso":"Envíos a todo el país ✨","contacto":{},"entrega":{}})");
    Json categorias = Json::array();
    for (int c = 0; c < kSecciones; ++c) {
        categorias.push_back(
            {{"id", "c" + std::to_string(c)}, {"nombre", "Categoría " + std::to_string(c)}});
    }
    datos["categorias"] = categorias;
    Json productos = Json::array();
    for (int i = 0; i < kProductos; ++i) {
        const std::string id = "p" + std::to_string(i);
        Json variantes = Json::array();
        for (int v = 0; v < 3; ++v) {
            // Prices repeat every 37 products and rise by 1 with each variant: product 38 gets
            // 6.5, 7.5 and 8.5. The availability test looks at three consecutive numbers modulo 5,
            // so a product has at most one unavailable variant: product 3 loses its third (3 + 2 =
            // 5), product 1 loses none.
            variantes.push_back(
                {{"id", id + "-" + std::to_string(v)},
                 {"valores", Json::array({"Talla " + std::to_string(v), "Dorado"})},
                 {"precio", 5.5 + i % 37 + v},
                 {"disponible", (i + v) % 5 != 0},
                 {"fotos", Json::array({"https://luna.tienda.ec/f/" + id + "-v"})}});
        }
        Json p = {{"id", id},
                  {"nombre", "Aretes dorados " + std::to_string(i) + (i % 10 == 0 ? " 💎" : "")},
                  {"descripcion", "Baño de oro de 18 k, cierre de presión."},
                  {"precio", 5.5 + i % 37},
                  {"categoriaId", "c" + std::to_string(i % kSecciones)},
                  {"disponible", i % 7 != 0},
                  {"fotos", Json::array({"https://luna.tienda.ec/f/" + id})},
                  {"ejes", Json::array({{{"nombre", "Talla"}}})},
                  {"variantes", variantes}};
        if (i % 4 == 0) {
            // A quarter of the products carry an offer, with the earlier price 4 above the current
            // one: product 4 goes from 13.5 to 9.5. The discount label is fixed text, not worked
            // out from those two prices.
            p["precioAntes"] = 9.5 + i % 37;
            p["rebaja"] = "20 %";
            p["promoHasta"] = "2025-03-31";
        }
        productos.push_back(p);
    }
    datos["productos"] = productos;
    // The id "k" is the one ajustesDelBanco lists under comboIds, and p1 and p2 are ids made in
    // the loop above. Rename one side and the settings or the combo would point at nothing.
    datos["combos"] = Json::parse(R"([{"id":"k","nombre":"Dúo","precio":10,"precioAntes":12,
        "hasta":"2025-04-30","items":[{"cantidad":2,"productoId":"p1"},{"cantidad":1,"productoId":"p2"}]}])");
    return datos;
}

// Settings with one section per category, each naming one product by hand. Adding kSecciones to
// the index keeps the product inside its own category: section 3 names p23, and 23 % 20 is 3.
AjustesCatalogo ajustesDelBanco() {
    Json guardado = Json::parse(R"({"comboIds":["k"]})");
    Json secciones = Json::array();
    for (int c = 0; c < kSecciones; ++c) {
        secciones.push_back({{"categoriaId", "c" + std::to_string(c)},
                             {"productos", Json::array({"p" + std::to_string(c + kSecciones)})}});
    }
    guardado["secciones"] = secciones;
    return ajustesDesdeServidor(guardado);
}

void armar2000(benchmark::State& estado) {
    const CatalogoDeLaTienda datos = CatalogoDeLaTienda::de(respuestaDeCatalogo());
    const AjustesCatalogo ajustes = ajustesDelBanco();
    // The answer above sets "fecha", which is why it is dereferenced without a check. Passing that
    // date rather than the current one gives armarCatalogo the same input whatever day the bench
    // runs.
    const QDateTime fecha = *datos.fecha;
    for (auto _ : estado) {
        DatosCatalogo d = armarCatalogo(datos, ajustes, fecha);
        benchmark::DoNotOptimize(d.secciones.data());
    }
}

// The floor for armar2000: it turns the Json value into records on each pass. The value is built
// before the loop, so neither making it nor parsing text is counted.
void leer2000(benchmark::State& estado) {
    const Json respuesta = respuestaDeCatalogo();
    for (auto _ : estado) {
        CatalogoDeLaTienda datos = CatalogoDeLaTienda::de(respuesta);
        benchmark::DoNotOptimize(datos.productos.data());
    }
}

// 100 units on 20 lines of 20 products; 40 combos of two or three of those products.
std::vector<LineaParaCombo> lineasDelBanco() {
    std::vector<LineaParaCombo> lineas;
    for (int i = 0; i < 20; ++i) {
        // The prices are deliberately out of order, so the units don't arrive already sorted: the
        // first three lines cost 3.25, 10.25 and 6.25, from 0, 7 and 14 % 11 = 3.
        const double precio = 3.25 + (i * 7) % 11;
        lineas.push_back({QStringLiteral("p%1").arg(i), 5, precio, precio + 1});
    }
    return lineas;
}

std::vector<ComboVigente> combosDelBanco() {
    const QString tipos[] = {QStringLiteral("precio"), QStringLiteral("porcentaje"),
                             QStringLiteral("monto")};
    std::vector<ComboVigente> combos;
    for (int i = 0; i < 40; ++i) {
        ComboVigente c;
        c.id = QStringLiteral("k%1").arg(i);
        c.nombre = QStringLiteral("Combo %1").arg(i);
        // The three kinds take turns, and the value goes with the kind: 12 for "precio", 15 for
        // "porcentaje" and "monto".
        c.tipo = tipos[i % 3];
        c.valor = i % 3 == 0 ? 12 : 15;
        // The two products of a combo never coincide: their indexes differ by 2i + 1, which is odd
        // and so never a multiple of 20. Combo 5 asks for two of p5 and one of p16. The third
        // product added below differs from both as well: combo 4 holds p4, p13 and p11.
        c.items = {{1 + i % 2, QStringLiteral("p%1").arg(i % 20)},
                   {1, QStringLiteral("p%1").arg((i * 3 + 1) % 20)}};
        if (i % 4 == 0) {
            c.items.push_back({1, QStringLiteral("p%1").arg((i + 7) % 20)});
        }
        combos.push_back(c);
    }
    return combos;
}

void combos40(benchmark::State& estado) {
    const std::vector<LineaParaCombo> lineas = lineasDelBanco();
    const std::vector<ComboVigente> combos = combosDelBanco();
    qint64 veces = 0;
    for (auto _ : estado) {
        ResultadoCombos r = aplicarCombos(lineas, combos);
        // Reset on each pass, so the counter tells how many combos one run applies and not the sum
        // over however many passes the library chose to make.
        veces = 0;
        for (const ComboAplicado& c : r.combos) {
            veces += c.veces;
        }
        benchmark::DoNotOptimize(r.ahorro);
    }
    estado.counters["aplicados"] = double(veces);
}

void ordenar100(benchmark::State& estado) {
    std::vector<double> precios;
    for (const LineaParaCombo& l : lineasDelBanco()) {
        // One price per unit rather than per line: 20 lines of 5 units give the 100 values to
        // sort.
        precios.insert(precios.end(), size_t(l.cantidad), l.precio);
    }
    for (auto _ : estado) {
        // The sort works in place, so each pass needs a fresh copy; otherwise the second pass
        // onwards would sort a list already in order. The copy is therefore part of the measured
        // time.
        std::vector<double> copia = precios;
        std::stable_sort(copia.begin(), copia.end(), std::greater<>());
        benchmark::DoNotOptimize(copia.data());
    }
}

// 60 lines of 30 products, two variants of each, and 30 combos of two of those products.
Ticket& ticketDelBanco() {
    // Filled on the first call and shared by the ticket and panel benches. It is handed out by
    // plain reference, so a change made by one bench would stay for those that run after it; they
    // read it as const, and panel60 copies what it needs.
    static Ticket t;
    if (t.lineas.empty()) {
        for (int i = 0; i < 60; ++i) {
            ProductoCaja p;
            p.id = QStringLiteral("p%1").arg(i / 2);
            p.precio = 2.35 + (i * 7) % 13;
            VarianteCaja v;
            v.id = QStringLiteral("v%1").arg(i);
            v.precio = p.precio + i % 2;
            t.lineas.push_back({p, v, 1 + i % 3, false});
        }
        for (int i = 0; i < 30; ++i) {
            ComboVigente c;
            c.id = c.nombre = QStringLiteral("k%1").arg(i);
            c.tipo = i % 2 == 0 ? QStringLiteral("porcentaje") : QStringLiteral("monto");
            c.valor = i % 2 == 0 ? 10 : 1.5;
            // The combos form a ring: k0 pairs p0 with p1, and k29 pairs p29 with p0 again through
            // the remainder. Each product thus belongs to two combos, which both want its units.
            c.items = {{1, QStringLiteral("p%1").arg(i)},
                       {1, QStringLiteral("p%1").arg((i + 1) % 30)}};
            t.combos.push_back(c);
        }
        t.descuentoManual = DescuentoManual{QStringLiteral("porcentaje"), 5};
    }
    return t;
}

// The ticket panel's figures, read 1,000 times: each read runs the combo engine anew.
void ticket60Total(benchmark::State& estado) {
    const Ticket& t = ticketDelBanco();
    for (auto _ : estado) {
        double suma = 0;
        // With a thousand reads per pass, the milliseconds reported are also the microseconds of
        // one read: 2 ms a pass means 2 µs a call.
        for (int i = 0; i < 1000; ++i) {
            suma += t.total();
        }
        benchmark::DoNotOptimize(suma);
    }
}

// The same ticket and the same thousand reads as ticket60Total, so the two figures can be set side
// by side without converting.
void ticket60Subtotal(benchmark::State& estado) {
    const Ticket& t = ticketDelBanco();
    for (auto _ : estado) {
        double suma = 0;
        for (int i = 0; i < 1000; ++i) {
            suma += t.subtotal();
        }
        benchmark::DoNotOptimize(suma);
    }
}

// The register's answer as the bytes of its JSON text, since the benches that use it start from
// parsing. Sales and held orders are empty, so nearly all the content is the 10,000 products, of
// which 2,500 have two variants each.
QByteArray cajaDelBanco() {
    Json productos = Json::array();
    for (int i = 0; i < 10000; ++i) {
        const std::string id = "p" + std::to_string(i);
        // Adding 100000 keeps the codes one length: product 42 gets "779100042" and the last one
        // "779109999".
        Json p = {{"id", id},
                  {"nombre", "Aretes dorados " + std::to_string(i)},
                  {"categoriaId", "c" + std::to_string(i % 20)},
                  {"codigo", "779" + std::to_string(100000 + i)},
                  {"precio", 5.5 + i % 37},
                  {"precioSocia", 4.5 + i % 37},
                  {"controlaStock", i % 3 == 0},
                  {"stock", i % 50},
                  {"variantes", Json::array()}};
        if (i % 4 == 0) {
            p["variantes"].push_back(
                {{"id", id + "-a"}, {"nombre", "Talla S"}, {"precio", 6.5}, {"stock", 3}});
            p["variantes"].push_back(
                {{"id", id + "-b"}, {"nombre", "Talla M"}, {"precio", 7}, {"stock", 1}});
        }
        productos.push_back(std::move(p));
    }
    const Json respuesta = {{"data",
                             {{"tienda", {{"nombre", "Bisutería Luna"}}},
                              {"productos", std::move(productos)},
                              {"apartados", Json::array()},
                              {"hoy", {{"ventas", Json::array()}}}}}};
    return QByteArray::fromStdString(respuesta.dump());
}

// The register's answer read into its records, from the bytes, against nlohmann's parse alone.
void leerCaja10000(benchmark::State& estado) {
    const QByteArray bytes = cajaDelBanco();
    for (auto _ : estado) {
        // The parse is inside the loop on purpose. Taking parsearCaja10000's time from this one
        // leaves roughly what building the records costs.
        const Json respuesta = Json::parse(bytes.begin(), bytes.end());
        tienda::Caja caja = tienda::Caja::fromJson(objeto(respuesta, "data"));
        benchmark::DoNotOptimize(caja.productos.data());
    }
}

void parsearCaja10000(benchmark::State& estado) {
    const QByteArray bytes = cajaDelBanco();
    for (auto _ : estado) {
        Json respuesta = Json::parse(bytes.begin(), bytes.end());
        benchmark::DoNotOptimize(respuesta);
    }
}

// The register already read into records, for benches that measure what is done with it
// afterwards; they call it before their loop, so the reading is not timed.
tienda::Caja cajaLeidaDelBanco() {
    const QByteArray bytes = cajaDelBanco();
    const Json respuesta = Json::parse(bytes.begin(), bytes.end());
    return tienda::Caja::fromJson(objeto(respuesta, "data"));
}

// The register's grid filtered on each keystroke of a search typed letter by letter, against
// copying the product list as often.
void filtrarCaja10000(benchmark::State& estado) {
    const tienda::Caja caja = cajaLeidaDelBanco();
    const QString tecleado = QStringLiteral("dorados 99");
    for (auto _ : estado) {
        // One pass covers the ten prefixes from "d" to "dorados 99", each filtered from the full
        // list and not from the previous result. The time reported is for all ten keystrokes.
        for (int n = 1; n <= tecleado.size(); ++n) {
            auto lista = productosQuePasan(caja, tecleado.left(n), std::nullopt);
            benchmark::DoNotOptimize(lista.data());
        }
    }
}

void copiarCaja10000(benchmark::State& estado) {
    const tienda::Caja caja = cajaLeidaDelBanco();
    // Must be the length of the text typed in filtrarCaja10000, ten, so that both benches go over
    // the list equally often in a pass.
    const int teclas = static_cast<int>(QStringLiteral("dorados 99").size());
    for (auto _ : estado) {
        for (int n = 1; n <= teclas; ++n) {
            std::vector<ProductoCaja> copia = caja.productos;
            benchmark::DoNotOptimize(copia.data());
        }
    }
}

// The ticket panel built over those 60 lines, as each change of the ticket builds it again,
// against working out the figures it shows (the combos, the discount and the total) alone.
void panel60(benchmark::State& estado) {
    ClienteDeBench cliente{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    CajaProvider caja(cliente.cliente);
    const Ticket& banco = ticketDelBanco();
    // The fields are copied into the provider's own ticket, which leaves the shared one untouched
    // and gives the panel the same lines, combos and discount that cifras60 works on.
    caja.ticket().lineas = banco.lineas;
    caja.ticket().combos = banco.combos;
    caja.ticket().descuentoManual = banco.descuentoManual;
    for (auto _ : estado) {
        // The panel is a local of the loop, so its destruction is timed together with its
        // construction. It is never shown, so no painting on screen is included.
        PanelTicket panel(caja, {}, nullptr);
        benchmark::DoNotOptimize(&panel);
    }
}

void cifras60(benchmark::State& estado) {
    const Ticket& t = ticketDelBanco();
    for (auto _ : estado) {
        const ResultadoCombos combos = t.conCombos();
        benchmark::DoNotOptimize(combos.combos.data());
        // The sum is no figure of the ticket; it only joins the three results into one value, so
        // that the compiler can't drop the calls.
        benchmark::DoNotOptimize(t.descuento() + t.total() + t.total());
    }
}

// The shop's products as the list reads them: a code each, a variant axis on a quarter.
std::vector<Producto> productosDelBanco() {
    std::vector<Producto> productos;
    productos.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        const std::string id = "p" + std::to_string(i);
        Json p = {{"id", id},
                  {"nombre", "Aretes dorados n.º " + std::to_string(i)},
                  {"categoriaId", "c" + std::to_string(i % 20)},
                  {"codigo", "AR-" + std::to_string(100000 + i)},
                  {"precio", 5.5 + i % 37},
                  {"controlaStock", i % 3 == 0},
                  {"stock", i % 50},
                  {"pocoStock", i % 50 < 3}};
        if (i % 4 == 0) {
            // A braced pair of plain strings stays an array here: nlohmann makes an object only
            // when each element is itself a pair starting with a string, as in the lists around
            // it.
            p["ejes"] = Json::array({{{"nombre", "Talla"}, {"valores", {"S", "M"}}}});
            p["variantes"] = Json::array({{{"id", id + "-a"},
                                           {"valores", {"S"}},
                                           {"stock", 3},
                                           {"codigo", "AR-S-" + std::to_string(i)}},
                                          {{"id", id + "-b"},
                                           {"valores", {"M"}},
                                           {"stock", 1},
                                           {"codigo", "AR-M-" + std::to_string(i)}}});
        }
        productos.push_back(Producto::fromJson(p));
    }
    return productos;
}

// One keystroke of the product list's search in shop mode: the folding, the three tests and
// the model's reset, against copying the loaded list once.
void buscarProductos10000(benchmark::State& estado) {
    const std::vector<Producto> productos = productosDelBanco();
    // One model serves all the passes, so from the second one on poner replaces rows that are
    // already there, as it would while someone types.
    ModeloDeProductos modelo;
    // In capitals while the names say "dorados", so a plain comparison of the texts would not
    // match.
    const FiltroDeProductos filtro{.busqueda = QStringLiteral("DORADOS 99")};
    for (auto _ : estado) {
        modelo.poner(ProductosScreen::filtrar(productos, filtro), true);
        benchmark::DoNotOptimize(modelo.rowCount());
    }
}

void copiarProductos10000(benchmark::State& estado) {
    const std::vector<Producto> productos = productosDelBanco();
    for (auto _ : estado) {
        std::vector<Producto> copia = productos;
        benchmark::DoNotOptimize(copia.data());
    }
}

}  // namespace

// The benches run in the order registered here. Mind the units of work when comparing:
// filtrarCaja10000 covers ten keystrokes a pass, buscarProductos10000 only one.
BENCHMARK(filtrarCaja10000)->Unit(benchmark::kMillisecond);
BENCHMARK(buscarProductos10000)->Unit(benchmark::kMillisecond);
BENCHMARK(copiarProductos10000)->Unit(benchmark::kMillisecond);
BENCHMARK(copiarCaja10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ticket60Total)->Unit(benchmark::kMillisecond);
BENCHMARK(ticket60Subtotal)->Unit(benchmark::kMillisecond);
BENCHMARK(panel60)->Unit(benchmark::kMillisecond);
BENCHMARK(cifras60)->Unit(benchmark::kMillisecond);
BENCHMARK(leerCaja10000)->Unit(benchmark::kMillisecond);
BENCHMARK(parsearCaja10000)->Unit(benchmark::kMillisecond);
BENCHMARK(armar2000)->Unit(benchmark::kMillisecond);
BENCHMARK(leer2000)->Unit(benchmark::kMillisecond);
// The combo engine and its floor share a unit, so their figures can be read directly against each
// other.
BENCHMARK(combos40)->Unit(benchmark::kMicrosecond);
BENCHMARK(ordenar100)->Unit(benchmark::kMicrosecond);
