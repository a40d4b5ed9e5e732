/*
 * Each test pairs an answer in JSON with one patch and checks the exact answer that
 * `aplicarRetoque` returns. Most cases are rows of JSON text, parsed when the loop reaches them,
 * and go through `aplicar`, which builds the patch and applies it to an answer that stays
 * untouched. `comprobar` then repeats the patch with `retocarEnSitio` on a copy, so both ways of
 * patching are held to one expected result. The last test works without a table: it chains patches
 * on one patient file, feeding the result of one step into the next.
 */
#include "core/offline/retoques.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// The JSON stays as text so that a row reads like the real answer. `Json::parse` throws on a
// typing mistake in it, which fails the test that runs the row instead of passing unnoticed.
struct Caso {
    const char* nombre;
    const char* tipo;
    const char* respuesta;
    const char* datos;
    const char* esperado;
};

// The key is a fixed text because these tests hand the answer over directly, so nothing is looked
// up by it. `datos` must be valid JSON, since the parse throws otherwise.
ParcheGuardado parcheDe(const char* tipo, const char* datos) {
    return ParcheGuardado{QStringLiteral("clave"), QString::fromUtf8(tipo), Json::parse(datos)};
}

// The answer comes in as a const reference and the result is a new value, so a caller can still
// compare against what it passed in.
Json aplicar(const char* tipo, const Json& respuesta, const char* datos) {
    return aplicarRetoque(respuesta, parcheDe(tipo, datos));
}

// Equality of ordered objects also compares the key order. The same patch made in place
// gives the same answer, or throws where the copy comes back unchanged.
void comprobar(const std::vector<Caso>& casos) {
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const Json respuesta = Json::parse(caso.respuesta);
        const Json esperado = Json::parse(caso.esperado);
        EXPECT_EQ(aplicar(caso.tipo, respuesta, caso.datos), esperado);
        // The in-place call changes its argument, so it gets its own copy and `respuesta` stays
        // available for the comparison in the catch block.
        Json enSitio = respuesta;
        const ParcheGuardado parche = parcheDe(caso.tipo, caso.datos);
        try {
            retocarEnSitio(enSitio, parche);
            EXPECT_EQ(enSitio, esperado);
        } catch (const std::exception&) {
            // An exception is accepted only for a row whose expected answer equals its input. A
            // row that expects a change therefore fails here if the in-place call throws, even
            // though the copying call gave the right result.
            EXPECT_EQ(esperado, respuesta);
        }
    }
}

// A patch can meet an answer that already holds its element, so adding must be repeatable. Each
// row is applied twice, and the second result has to equal the first, which means that the element
// is recognised by its id instead of being inserted again.
TEST(RetoquesTest, AddingKindsAddOnce) {
    // Where the new element lands depends on the kind. With `alFinal` true, s2 goes after s1,
    // while a note of the patient file goes in front of n1. The appointment at 09:00 goes before
    // the one at 10:00 and takes 09:00 out of `libres`, leaving 09:30. Appointments and patients
    // get no `pendiente` mark, unlike the other four kinds here.
    const std::vector<Caso> casos = {
        {"alta en la colección", "coleccion.alta", R"({"data":{"sedes":[{"id":"s1"}]}})",
         R"({"camino":"data.sedes","item":{"id":"s2","nombre":"Sur"},"alFinal":true})",
         R"({"data":{"sedes":[{"id":"s1"},{"id":"s2","nombre":"Sur","pendiente":true}]}})"},
        {"alta en la ficha", "historia.lista.alta", R"({"data":{"notas":[{"id":"n1"}]}})",
         R"({"lista":"notas","item":{"id":"n2"}})",
         R"({"data":{"notas":[{"id":"n2","pendiente":true},{"id":"n1"}]}})"},
        {"mensaje", "conversacion.mensaje", R"({"data":{"id":"c","unread":2}})",
         R"({"mensaje":{"id":"m1","texto":"hola"},"campos":{"unread":0}})",
         R"({"data":{"id":"c","unread":0,"messages":[{"id":"m1","texto":"hola","pendiente":true}]}})"},
        {"adenda", "historia.adenda", R"({"data":{"consultas":[{"id":"c1"},{"id":"c2"}]}})",
         R"({"consultaId":"c1","adenda":{"id":"a1","texto":"x"}})",
         R"({"data":{"consultas":[{"id":"c1","adendas":[{"id":"a1","texto":"x","pendiente":true}]},
                                  {"id":"c2"}]}})"},
        {"cita nueva", "agenda.dia.citaNueva",
         R"({"data":{"agenda":[{"profesional":{"id":"p1"},"citas":[{"id":"x","desde":"10:00"}],
                                "libres":["09:00","09:30"]}]}})",
         R"({"profesionalId":"p1","cita":{"id":"n","desde":"09:00","hasta":"09:30"}})",
         R"({"data":{"agenda":[{"profesional":{"id":"p1"},
                                "citas":[{"id":"n","desde":"09:00","hasta":"09:30"},
                                         {"id":"x","desde":"10:00"}],
                                "libres":["09:30"]}]}})"},
        {"paciente nuevo", "pacientes.lista.alta", R"({"data":[{"id":"p1"}]})",
         R"({"paciente":{"id":"p2","nombres":"Luz"}})",
         R"({"data":[{"id":"p2","nombres":"Luz"},{"id":"p1"}]})"},
    };
    // This loop does not use `comprobar` because it needs the patched answer again as the input of
    // the second round.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const Json una = aplicar(caso.tipo, Json::parse(caso.respuesta), caso.datos);
        EXPECT_EQ(una, Json::parse(caso.esperado));
        // The input is now `una`, which already has the element. For the message row this also
        // shows that `unread` stays at 0 and `messages` keeps a single entry.
        EXPECT_EQ(aplicar(caso.tipo, una, caso.datos), una);
    }
}

// These kinds find their target through `camino`, a dotted path in which `*` stands for each
// element of a list. The rows cover adding, changing, removing, ordering and summing, together
// with the values each of them has to put up with, such as a missing list, a null id or text where
// a number is expected.
TEST(RetoquesTest, CollectionKinds) {
    // In the ordering rows an element named in `ids` gets its first index there as `position`, so
    // ["a","a"] gives a position 0. The others keep what they had, and a missing or textual
    // position sorts as 0: y with "1" stays ahead of a, and x with 2.7 goes last. Sums start from
    // 0 where the counter is missing and stop at 0, so 2 - 3 gives 0. They also drop the fraction,
    // so adding 2.9 to nothing gives 2, and an amount given as the text "3" changes nothing.
    comprobar({
        {"alta al frente", "coleccion.alta", R"({"data":[{"id":1}]})",
         R"({"camino":"data","item":{"id":2},"alFinal":false})",
         R"({"data":[{"id":2,"pendiente":true},{"id":1}]})"},
        {"alta sin alFinal va al final", "coleccion.alta", R"({"data":[{"id":1}]})",
         R"({"camino":"data","item":{"id":2}})",
         R"({"data":[{"id":1},{"id":2,"pendiente":true}]})"},
        {"alta crea la lista", "coleccion.alta", R"({"ok":true})",
         R"({"camino":"data","item":{"id":1}})",
         R"({"ok":true,"data":[{"id":1,"pendiente":true}]})"},
        {"alta en cada padre", "coleccion.alta",
         R"({"data":[{"id":"a","items":[]},{"id":"b"},"x"]})",
         R"({"camino":"data.*.items","item":{"id":1}})",
         R"({"data":[{"id":"a","items":[{"id":1,"pendiente":true}]},
                     {"id":"b","items":[{"id":1,"pendiente":true}]},"x"]})"},
        // 5 and "5" are different ids.
        {"alta con llave propia", "coleccion.alta", R"({"data":[{"numero":"5"}]})",
         R"({"camino":"data","item":{"numero":5},"llave":"numero"})",
         R"({"data":[{"numero":"5"},{"numero":5,"pendiente":true}]})"},
        {"cambio sin id en el objeto", "coleccion.cambio", R"({"data":{"ajustes":{"a":1}}})",
         R"({"camino":"data.ajustes","id":null,"campos":{"a":0,"b":2}})",
         R"({"data":{"ajustes":{"a":0,"b":2}}})"},
        {"cambio por llave", "coleccion.cambio",
         R"({"data":[{"numero":5,"n":"x"},{"numero":"5"}]})",
         R"({"camino":"data","id":5,"campos":{"n":"y"},"llave":"numero"})",
         R"({"data":[{"numero":5,"n":"y","pendiente":true},{"numero":"5"}]})"},
        {"quitar también los hijos", "coleccion.quitar",
         R"({"data":[{"id":"r"},{"id":"h","parentId":"r"},{"id":"o","parentId":"s"},"r"]})",
         R"({"camino":"data","id":"r","ademasDonde":"parentId"})",
         R"({"data":[{"id":"o","parentId":"s"},"r"]})"},
        {"quitar sin ademasDonde", "coleccion.quitar",
         R"({"data":[{"id":"r"},{"id":"h","parentId":"r"}]})",
         R"({"camino":"data","id":"r","ademasDonde":null})",
         R"({"data":[{"id":"h","parentId":"r"}]})"},
        // b and c tie at 0 and keep their order.
        {"orden b, a sobre a, b, c", "coleccion.orden",
         R"({"data":[{"id":"a"},{"id":"b"},{"id":"c"}]})", R"({"camino":"data","ids":["b","a"]})",
         R"({"data":[{"id":"b","position":0},{"id":"c"},{"id":"a","position":1}]})"},
        {"orden con posiciones viejas", "coleccion.orden",
         R"({"data":[{"id":"x","position":2.7},{"id":"y","position":"1"},{"id":"a","position":9}]})",
         R"({"camino":"data","ids":["a","a"]})",
         R"({"data":[{"id":"y","position":"1"},{"id":"a","position":0},{"id":"x","position":2.7}]})"},
        {"sumar nunca baja de 0", "coleccion.sumar",
         R"({"data":{"productos":[{"id":"p","stock":2},{"id":"q","stock":2}]}})",
         R"({"camino":"data.productos","id":"p","campo":"stock","cuanto":-3})",
         R"({"data":{"productos":[{"id":"p","stock":0},{"id":"q","stock":2}]}})"},
        {"sumar negativo sin contador", "coleccion.sumar", R"({"data":[{"id":"p"}]})",
         R"({"camino":"data","id":"p","campo":"stock","cuanto":-2})",
         R"({"data":[{"id":"p","stock":0}]})"},
        {"sumar trunca", "coleccion.sumar", R"({"data":[{"id":"p","stock":1.5},{"id":"q"}]})",
         R"({"camino":"data","id":"q","campo":"stock","cuanto":2.9})",
         R"({"data":[{"id":"p","stock":1.5},{"id":"q","stock":2}]})"},
        {"sumar sin número", "coleccion.sumar", R"({"data":[{"id":"p","stock":1}]})",
         R"({"camino":"data","id":"p","campo":"stock","cuanto":"3"})",
         R"({"data":[{"id":"p","stock":1}]})"},
    });
}

// These kinds need no path: they replace the answer, merge fields into `data`, or work on a list
// held in `data` itself or in `data.primeras`. Ids are compared with their type, so marking 1
// leaves the element whose id is "1" alone.
TEST(RetoquesTest, ListAndWholeAnswerKinds) {
    // Replacing the whole answer also drops `meta`, whereas merging fields keeps it. Removing from
    // a queue lowers `pendientes` by one however many rows went: with two rows of id a and a count
    // of 3.5, the result is 2, without the fraction. The count stays at 0 when it was 0, and stays
    // at 3 when no row had the id.
    comprobar({
        {"respuesta entera", "respuesta.entera", R"({"data":1,"meta":2})",
         R"({"respuesta":{"data":{"x":1}}})", R"({"data":{"x":1}})"},
        {"campos de los datos", "datos.campos", R"({"data":{"a":1,"b":2},"meta":{}})",
         R"({"campos":{"b":3,"c":4}})", R"({"data":{"a":1,"b":3,"c":4},"meta":{}})"},
        {"marcar en la lista", "lista.marcar", R"({"data":[{"id":1},{"id":"1"}]})",
         R"({"id":1,"campos":{"leido":true}})",
         R"({"data":[{"id":1,"leido":true,"pendiente":true},{"id":"1"}]})"},
        {"quitar de la lista", "lista.quitar", R"({"data":[{"id":1},{"id":2},{"id":1}]})",
         R"({"id":1})", R"({"data":[{"id":2}]})"},
        {"cola con pendientes en 0", "lista.quitar",
         R"({"data":{"primeras":[{"id":"a"}],"pendientes":0}})", R"({"id":"a"})",
         R"({"data":{"primeras":[],"pendientes":0}})"},
        {"cola: un descuento por varias", "lista.quitar",
         R"({"data":{"primeras":[{"id":"a"},{"id":"a"},{"id":"b"}],"pendientes":3.5}})",
         R"({"id":"a"})", R"({"data":{"primeras":[{"id":"b"}],"pendientes":2}})"},
        {"cola sin el item", "lista.quitar", R"({"data":{"primeras":[{"id":"b"}],"pendientes":3}})",
         R"({"id":"a"})", R"({"data":{"primeras":[{"id":"b"}],"pendientes":3}})"},
    });
}

// Patches of the patient file act on lists inside `data`. These answers hold no `paciente`, so the
// rows also show that the kinds work without one and do not create it.
TEST(RetoquesTest, ClinicalFileKinds) {
    // A draft body may carry its own `revision`, but the 3 already in the answer stays and the 4
    // is ignored, while `motivo` is taken over. Finalizing writes the state, the time and the
    // author together. An addendum goes to each consultation with the id, and the text "x" found
    // where the list should be gives way to a new list.
    comprobar({
        {"consulta nueva crea la lista", "historia.consulta.nueva", R"({"data":{}})",
         R"({"consulta":{"id":"c1"}})", R"({"data":{"consultas":[{"id":"c1"}]}})"},
        {"consulta nueva al frente", "historia.consulta.nueva",
         R"({"data":{"consultas":[{"id":"c0"}]}})", R"({"consulta":{"id":"c1"}})",
         R"({"data":{"consultas":[{"id":"c1"},{"id":"c0"}]}})"},
        {"borrador sin revisión", "historia.consulta.borrador",
         R"({"data":{"consultas":[{"id":"c","revision":3},{"id":"d"}]}})",
         R"({"id":"c","cuerpo":{"motivo":"Tos","revision":4}})",
         R"({"data":{"consultas":[{"id":"c","revision":3,"motivo":"Tos","pendiente":true},{"id":"d"}]}})"},
        {"consulta finalizada", "historia.consulta.finalizada",
         R"({"data":{"consultas":[{"id":"c","estado":"borrador"}]}})",
         R"({"id":"c","cuando":"2024-05-01T10:00:00Z","por":"Dra. Vera"})",
         R"({"data":{"consultas":[{"id":"c","estado":"finalizada","finalizadaAt":"2024-05-01T10:00:00Z",
                                   "finalizadaPor":"Dra. Vera","pendiente":true}]}})"},
        {"adenda en cada consulta con el id", "historia.adenda",
         R"({"data":{"consultas":[{"id":"c","adendas":"x"},{"id":"c"}]}})",
         R"({"consultaId":"c","adenda":{"id":"a"}})",
         R"({"data":{"consultas":[{"id":"c","adendas":[{"id":"a","pendiente":true}]},
                                  {"id":"c","adendas":[{"id":"a","pendiente":true}]}]}})"},
        {"quitar de la ficha", "historia.lista.quitar",
         R"({"data":{"notas":[{"id":"n1"},{"id":"n2"}]}})", R"({"lista":"notas","id":"n1"})",
         R"({"data":{"notas":[{"id":"n2"}]}})"},
        {"cambio en la ficha", "historia.lista.cambio",
         R"({"data":{"notas":[{"id":"n1","texto":"a"}]}})",
         R"({"lista":"notas","id":"n1","campos":{"texto":"b"}})",
         R"({"data":{"notas":[{"id":"n1","texto":"b","pendiente":true}]}})"},
    });
}

// Both groups keep figures that belong to a list: the attendance totals beside the rows, and the
// appointments per day or the free slots beside the appointments. The rows check that list and
// figure move together, and that the figure moves even when the row itself is absent.
TEST(RetoquesTest, AttendanceAndAgendaKinds) {
    // Attendance takes one from the counter of `antes` and adds one to that of `estado`: from
    // reservada to cumplida, `sin_marcar` goes from 1 to 0 and `cumplidas` from 4 to 5. Equal
    // states, or a new state that has no counter, leave the totals alone. An appointment takes the
    // slots from its start up to but not including its end: for 09:00 to 09:30, the slots 09:00,
    // 09:15 and 09:29 go, while 08:45 and 09:30 stay. The number 5 among the slots is kept.
    // Removing an appointment does not give its slots back.
    comprobar({
        {"asistencia de reservada a cumplida", "historial.asistencia",
         R"({"data":[{"id":"c","estado":"reservada"}],"meta":{"totales":{"sin_marcar":1,"cumplidas":4}}})",
         R"({"id":"c","estado":"cumplida","antes":"reservada"})",
         R"({"data":[{"id":"c","estado":"cumplida","pendiente":true}],
             "meta":{"totales":{"sin_marcar":0,"cumplidas":5}}})"},
        {"asistencia sin cambio de estado", "historial.asistencia",
         R"({"data":[{"id":"c","estado":"reservada"}],"meta":{"totales":{"sin_marcar":1}}})",
         R"({"id":"c","estado":"reservada","antes":"reservada"})",
         R"({"data":[{"id":"c","estado":"reservada","pendiente":true}],"meta":{"totales":{"sin_marcar":1}}})"},
        {"asistencia con contador en 0 y otro nuevo", "historial.asistencia",
         R"({"data":[],"meta":{"totales":{"sin_marcar":0}}})",
         R"({"id":"c","estado":"no_vino","antes":"reservada"})",
         R"({"data":[],"meta":{"totales":{"sin_marcar":0,"no_vinieron":1}}})"},
        {"asistencia a un estado sin contador", "historial.asistencia",
         R"({"meta":{"totales":{"sin_marcar":1}}})",
         R"({"id":"c","estado":"otro","antes":"reservada"})",
         R"({"meta":{"totales":{"sin_marcar":1}}})"},
        {"mes: el día que queda en 0 se va", "agenda.mes.contar",
         R"({"data":{"citasPorDia":{"2024-05-01":1,"2024-05-02":3}}})",
         R"({"fecha":"2024-05-01","cambio":-1})", R"({"data":{"citasPorDia":{"2024-05-02":3}}})"},
        {"mes: crea el conteo", "agenda.mes.contar", R"({"data":{"citasPorDia":[]}})",
         R"({"fecha":"2024-05-03","cambio":1})", R"({"data":{"citasPorDia":{"2024-05-03":1}}})"},
        {"cita nueva deja el hueco del final", "agenda.dia.citaNueva",
         R"({"data":{"agenda":[{"profesional":{"id":"p1"},
                                "libres":["08:45","09:00","09:15","09:29",5,"09:30","10:00"]}]}})",
         R"({"profesionalId":"p1","cita":{"id":"n","desde":"09:00","hasta":"09:30"}})",
         R"({"data":{"agenda":[{"profesional":{"id":"p1"},
                                "libres":["08:45",5,"09:30","10:00"],
                                "citas":[{"id":"n","desde":"09:00","hasta":"09:30"}]}]}})"},
        {"cita nueva en cada fila del profesional", "agenda.dia.citaNueva",
         R"({"data":{"agenda":[{"profesional":{"id":"p1"},"citas":[]},{"profesional":{"id":"p2"}},
                               {"profesional":{"id":"p1"},"citas":[{"id":"z","desde":"11:00"}]}]}})",
         R"({"profesionalId":"p1","cita":{"id":"n","desde":"09:00","hasta":"09:30"}})",
         R"({"data":{"agenda":[{"profesional":{"id":"p1"},"citas":[{"id":"n","desde":"09:00","hasta":"09:30"}]},
                               {"profesional":{"id":"p2"}},
                               {"profesional":{"id":"p1"},"citas":[{"id":"n","desde":"09:00","hasta":"09:30"},
                                                                   {"id":"z","desde":"11:00"}]}]}})"},
        {"cita quitada sin devolver huecos", "agenda.dia.citaQuitada",
         R"({"data":{"agenda":[{"citas":[{"id":"n"},{"id":"m"}],"libres":[]},{"citas":[{"id":"n"}]}]}})",
         R"({"id":"n"})",
         R"({"data":{"agenda":[{"citas":[{"id":"m"}],"libres":[]},{"citas":[]}]}})"},
    });
}

// A patch that does not fit, or fails half-way, leaves the answer exactly as it was.
TEST(RetoquesTest, UnfitPatchesLeaveTheAnswerUnchanged) {
    // There is no expected answer here because it is the input itself in each row.
    struct Intacto {
        const char* nombre;
        const char* tipo;
        const char* respuesta;
        const char* datos;
    };
    // The rows differ in what does not fit: an unknown kind, an answer that is no object, a target
    // or an item of the wrong type, `ids` that is no list, or a message that is already there. In
    // that last row `unread` stays at 2, so the extra fields of a patch are not applied when its
    // message is a repeat. `respuesta.nueva` leaves an answer that exists alone.
    const Intacto casos[] = {
        {"tipo desconocido", "otra.cosa", R"({"data":[]})", R"({})"},
        {"respuesta nueva", "respuesta.nueva", R"({"data":[]})", R"({"respuesta":{"data":1}})"},
        {"respuesta que es lista", "coleccion.alta", R"([{"id":1}])",
         R"({"camino":"data","item":{"id":2}})"},
        {"respuesta que es texto", "respuesta.entera", R"("hola")", R"({"respuesta":{}})"},
        // The first professional's row would change; the broken second one fails the patch.
        {"error a mitad de camino", "agenda.dia.citaNueva",
         R"({"data":{"agenda":[{"profesional":{"id":"p1"},"citas":[],"libres":["09:00"]},
                               {"profesional":{"id":"p1"},"citas":["rota"],"libres":["09:00"]}]}})",
         R"({"profesionalId":"p1","cita":{"id":"n","desde":"09:00","hasta":"09:30"}})"},
        {"data que no es objeto", "datos.campos", R"({"data":[1]})", R"({"campos":{"a":1}})"},
        {"item que no es objeto", "coleccion.alta", R"({"data":[]})",
         R"({"camino":"data","item":"x"})"},
        {"lista de la ficha que no es lista", "historia.lista.cambio",
         R"({"data":{"paciente":{},"notas":{}}})", R"({"lista":"notas","id":"n","campos":{}})"},
        {"ids que no son lista", "coleccion.orden", R"({"data":[{"id":"b"},{"id":"a"}]})",
         R"({"camino":"data","ids":"a"})"},
        {"conversación que ya tiene el mensaje", "conversacion.mensaje",
         R"({"data":{"unread":2,"messages":[{"id":"m"}]}})",
         R"({"mensaje":{"id":"m"},"campos":{"unread":0}})"},
    };
    for (const Intacto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const Json respuesta = Json::parse(caso.respuesta);
        // Comparing with the untouched input also covers the half-way failure: the copying call
        // must return the original, not the version in which only the first row was changed.
        EXPECT_EQ(aplicar(caso.tipo, respuesta, caso.datos), respuesta);
        // In place a patch that fails throws (its answer is thrown away); any other leaves it.
        Json enSitio = respuesta;
        // The patch is built outside the try block, so a mistake in its JSON fails the test
        // instead of being counted as a patch that failed.
        const ParcheGuardado parche = parcheDe(caso.tipo, caso.datos);
        // The failing row is recognised by its name, so renaming it in the table means changing
        // the text here too. The `string_view` makes this a comparison of text, where two `const
        // char*` would compare addresses.
        const bool falla = std::string_view(caso.nombre) == "error a mitad de camino";
        try {
            retocarEnSitio(enSitio, parche);
            // This is reached when the call returned normally, which the half-way row must not do.
            // The catch block checks the opposite, so throwing and not throwing are both pinned
            // down for each row.
            EXPECT_FALSE(falla);
            EXPECT_EQ(enSitio, respuesta);
        } catch (const std::exception&) {
            EXPECT_TRUE(falla);
        }
    }
}

// Every local change of the patient file recomputes what the patient lacks.
TEST(RetoquesTest, PatientFileStaysUpToDate) {
    // The file starts with an empty allergy list, the state "desconocido" and a `falta` entry that
    // matches nothing. That stale entry shows later whether `falta` was rebuilt or only added to.
    const Json ficha = Json::parse(R"({"data":{
        "paciente":{"primerNombre":"Ana","primerApellido":"Vera","segundoApellido":"Mora",
                    "fechaNacimiento":"1990-01-02","sexo":"mujer","etnia":"mestiza",
                    "alergiasEstado":"desconocido","falta":{"viejo":"x"}},
        "alergias":[]}})");
    // The result is returned by value, so it outlives the answer it was taken from. The keys must
    // exist, because reading a missing key of a const JSON object with `[]` is not allowed.
    const auto faltaDe = [](const Json& respuesta) {
        return respuesta["data"]["paciente"]["falta"];
    };

    // This result is the starting point of the removal, the deactivation and the edit further
    // down, each of which works on its own copy of it.
    const Json conAlergia =
        aplicar("historia.lista.alta", ficha,
                R"({"lista":"alergias","item":{"id":"al1","nombre":"Penicilina"}})");
    EXPECT_EQ(conAlergia["data"]["paciente"]["alergiasEstado"], "registradas");
    // The old entry `viejo` is gone as well, so the object is computed afresh from the patient's
    // data.
    EXPECT_EQ(faltaDe(conAlergia), Json::object());

    // Removing does not bring the file up to date.
    const Json sinAlergia =
        aplicar("historia.lista.quitar", conAlergia, R"({"lista":"alergias","id":"al1"})");
    EXPECT_EQ(sinAlergia["data"]["alergias"], Json::array());
    // The patient block is compared whole: the state remains "registradas" although the list is
    // now empty, and `falta` is not recomputed either.
    EXPECT_EQ(sinAlergia["data"]["paciente"], conAlergia["data"]["paciente"]);

    // With no active allergy left, "registradas" goes back to "desconocido".
    const Json inactiva = aplicar("historia.lista.cambio", conAlergia,
                                  R"({"lista":"alergias","id":"al1","campos":{"activa":false}})");
    EXPECT_EQ(inactiva["data"]["paciente"]["alergiasEstado"], "desconocido");
    // The size is checked along with the key, so that this is the one thing missing and nothing
    // else has slipped in.
    EXPECT_EQ(faltaDe(inactiva).size(), 1u);
    EXPECT_TRUE(faltaDe(inactiva).contains("paciente.alergias"));

    // Only "registradas" falls back: "No presenta" with an empty list stays.
    Json sinAlergias = ficha;
    // The state is changed on a copy, since `ficha` is const and is the common starting point.
    sinAlergias["data"]["paciente"]["alergiasEstado"] = "no_presenta";
    // A patch with no fields still triggers the recomputation, which is what clears `viejo` here
    // without changing any data of the patient.
    const Json mismo = aplicar("historia.paciente", sinAlergias, R"({"campos":{}})");
    EXPECT_EQ(mismo["data"]["paciente"]["alergiasEstado"], "no_presenta");
    EXPECT_EQ(faltaDe(mismo), Json::object());

    // A text of blanks and a null both have to count as missing, while the first name shows that
    // ordinary fields are taken over in the same patch.
    const Json editado = aplicar("historia.paciente", conAlergia,
                                 R"({"campos":{"etnia":" ","sexo":null,"primerNombre":"Luz"}})");
    EXPECT_EQ(editado["data"]["paciente"]["primerNombre"], "Luz");
    std::vector<std::string> claves;
    // The object needs a name of its own: `items()` only refers to it, and a temporary written
    // inside the loop header would be destroyed before the first round.
    const Json falta = faltaDe(editado);
    for (const auto& [clave, mensaje] : falta.items()) {
        claves.push_back(clave);
        EXPECT_TRUE(mensaje.is_string());
    }
    // The patch names `etnia` before `sexo`, yet the result has them the other way round, so the
    // order comes from the recomputation and not from the patch. The allergy is not listed because
    // the active one is still there.
    EXPECT_EQ(claves, (std::vector<std::string>{"paciente.sexo", "paciente.etnia"}));
}

}  // namespace
