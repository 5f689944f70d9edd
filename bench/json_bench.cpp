// Throughput of the JSON reader and of the row writer on a batch shaped like the server's
// "dato": 20,000 change records of 47 string members, with accented text (about 15 MB); and,
// on the same text, mainstream DOM parsers for comparison: RapidJSON's over the same UTF-16
// text, and nlohmann's over its UTF-8. The program prints leerJSON's time over RapidJSON's.
#include <benchmark/benchmark.h>

#include <QStringList>

#include <malloc.h>

#include "../tests/json/filas_en_memoria.h"
#include "json/json.h"

#if __has_include(<rapidjson/document.h>)
#include <rapidjson/document.h>
#define TAMSEL_HAVE_RAPIDJSON 1
#endif

#ifdef TAMSEL_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

#include "razones.h"

namespace {

QStringList nombresCampos() {
  QStringList n = {"id", "Servicio", "Tabla", "Origen", "Destino", "Funcion", "Enviado"};
  for (int i = 1; i <= 40; ++i) n.append(QStringLiteral("Campo%1").arg(i));
  return n;
}

// Rows like COMUNICACIONES: codes, a few texts with accents, numbers, dates, many empty fields.
FilasEnMemoria& filas() {
  static FilasEnMemoria rs = [] {
    static const char* const productos[] = {"Bandeja paisa",    "Ajiaco santafereño",  "Café con leche",
                                            "Jugo de maracuyá", "Sancocho de gallina", "Limonada de coco",
                                            "Arepa rellena",    "Piña colada"};
    static const char* const clientes[] = {"José Pérez", "María Ñañez", "Andrés Gómez", "Lucía Martínez"};
    QList<QList<Variant>> datos;
    datos.reserve(20000);
    for (int r = 0; r < 20000; ++r) {
      QList<Variant> f;
      f.reserve(47);
      f << Variant(QString::number(100000 + r)) << Variant("1") << Variant(QString::number(20 + r % 7))
        << Variant("000000000000001") << Variant("000000000000000") << Variant(r % 5 ? "A" : "E")
        << Variant("False");
      f << Variant(QString::number(5000 + r)) << Variant(QString::fromUtf8(productos[r % 8]))
        << Variant(QString::number((r % 13) * 1500 + 2500)) << Variant(QString::number(1 + r % 4))
        << Variant("07/12/2026")
        << Variant(QStringLiteral("%1:%2:00").arg(10 + r % 12).arg(r % 60, 2, 10, QLatin1Char('0')))
        << Variant(QString::fromUtf8(clientes[r % 4])) << Variant(QString::number(r % 30 + 1))
        << Variant(r % 3 ? "Sin cebolla, término medio" : "") << Variant("Espera") << Variant("0")
        << Variant("12.5");
      while (f.size() < 47) f << Variant(QString());
      datos.append(f);
    }
    return FilasEnMemoria(nombresCampos(), std::move(datos));
  }();
  return rs;
}

const QString& textoDato() {
  static const QString t = [] {
    filas().irA(0);
    return recordsetAJSON(filas());
  }();
  return t;
}

// Heap bytes in use (large blocks are mapped apart and counted apart).
double bytesEnUso() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

// Heap bytes that one parsed tree holds, besides the text it was read from. Measured on the
// first parse of the process, before the reader keeps any memory for the next one.
double megabytesPorArbol(const QString& t) {
  const double antes = bytesEnUso();
  const JsonValor v = leerJSON(t);
  return (bytesEnUso() - antes) / 1e6;
}

void BM_leerJSON(benchmark::State& state) {
  const QString& t = textoDato();
  static const double megabytes = megabytesPorArbol(t);
  state.counters["MB_arbol"] = megabytes;
  for (auto _ : state) {
    JsonValor v = leerJSON(t);
    benchmark::DoNotOptimize(v);
    if (v.cantidad() != 20000 || !getErroresJSON().isEmpty()) state.SkipWithError("unexpected parse result");
  }
  state.SetBytesProcessed(state.iterations() * t.toUtf8().size());
  state.counters["MB"] = t.toUtf8().size() / 1e6;
}
BENCHMARK(BM_leerJSON)->Unit(benchmark::kMillisecond)->Repetitions(5);

#ifdef TAMSEL_HAVE_RAPIDJSON
// The same text as UTF-16, parsed into RapidJSON's DOM (its strings copied into the
// document's pool, as leerJSON copies them into its values).
void BM_rapidjson_utf16(benchmark::State& state) {
  const QString& t = textoDato();
  using Documento = rapidjson::GenericDocument<rapidjson::UTF16<char16_t>>;
  for (auto _ : state) {
    Documento d;
    d.Parse(reinterpret_cast<const char16_t*>(t.utf16()));  // the text ends in a null character
    benchmark::DoNotOptimize(d);
    if (d.HasParseError() || d.Size() != 20000) state.SkipWithError("unexpected parse result");
  }
  state.SetBytesProcessed(state.iterations() * t.toUtf8().size());
}
BENCHMARK(BM_rapidjson_utf16)->Unit(benchmark::kMillisecond)->Repetitions(5);
#endif

void BM_recordsetAJSON(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    filas().irA(0);
    const QString t = recordsetAJSON(filas());
    bytes += t.size();
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_recordsetAJSON)->Unit(benchmark::kMillisecond);

#ifdef TAMSEL_HAVE_NLOHMANN
void BM_nlohmann_parse(benchmark::State& state) {
  const std::string t = textoDato().toStdString();
  for (auto _ : state) {
    nlohmann::json v = nlohmann::json::parse(t);
    benchmark::DoNotOptimize(v);
    if (v.size() != 20000) state.SkipWithError("unexpected parse result");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_nlohmann_parse)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  return razones::ejecutar(argc, argv, [](const razones::Medianas& m) {
    razones::imprimir("leerJSON / RapidJSON UTF-16 DOM (tiempo real)", m.valor("BM_leerJSON"),
                      m.valor("BM_rapidjson_utf16"), "objetivo <= 2");
    razones::imprimir("leerJSON / RapidJSON UTF-16 DOM (tiempo de CPU)", m.valor("BM_leerJSON", "cpu"),
                      m.valor("BM_rapidjson_utf16", "cpu"), "objetivo <= 2");
  });
}
