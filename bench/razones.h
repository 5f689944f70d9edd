// Ratios between benchmarks of one run: each benchmark runs several repetitions, the median of
// a counter (or of the real time) is kept per benchmark, and after the run the program prints
// the ratios it was asked for together with the machine's load, since figures measured on a
// shared machine only compare within one run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace razones {

// Medians of one run, by benchmark name (without the "_median" suffix).
class Medianas {
 public:
  // The median of a counter, or of the real time per iteration (in the benchmark's time unit)
  // when contador is empty, or of the CPU time when it is "cpu", of the benchmark named `nombre` or `nombre/...` (the options the
  // library appends, such as "/iterations:4"). 0 when the benchmark did not run.
  double valor(const std::string& nombre, const std::string& contador = {}) const {
    for (const auto& [clave, v] : valores_) {
      const auto barra = clave.rfind('|');
      const std::string n = clave.substr(0, barra);
      if (clave.compare(barra + 1, std::string::npos, contador) != 0) continue;
      if (n == nombre || (n.size() > nombre.size() && n.compare(0, nombre.size(), nombre) == 0 && n[nombre.size()] == '/'))
        return v;
    }
    return 0;
  }
  void guardar(const std::string& nombre, const std::string& contador, double v) { valores_[nombre + "|" + contador] = v; }

 private:
  std::map<std::string, double> valores_;
};

class Reporte : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& corridas) override {
    ConsoleReporter::ReportRuns(corridas);
    for (const Run& r : corridas) {
      // Without repetitions there is no aggregate: the single run stands for the median.
      const bool mediana = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (!mediana && r.run_type != Run::RT_Iteration) continue;
      std::string nombre = r.run_name.str();
      if (!mediana && medianas_.valor(nombre) != 0) continue;
      medianas_.guardar(nombre, {}, r.GetAdjustedRealTime());
      medianas_.guardar(nombre, "cpu", r.GetAdjustedCPUTime());
      for (const auto& [clave, contador] : r.counters) medianas_.guardar(nombre, clave, contador.value);
    }
  }
  const Medianas& medianas() const { return medianas_; }

 private:
  Medianas medianas_;
};

inline std::string carga() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

// Prints "name: value (target)" with the ratio; returns the ratio.
inline double imprimir(const char* nombre, double numerador, double denominador, const char* objetivo) {
  const double r = denominador == 0 ? 0 : numerador / denominador;
  std::printf("RAZON %-58s %8.3f   (%s)\n", nombre, r, objetivo);
  return r;
}

// Runs the registered benchmarks and then `razonar` over the medians.
inline int ejecutar(int argc, char** argv, const std::function<void(const Medianas&)>& razonar) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string antes = carga();
  Reporte reporte;
  benchmark::RunSpecifiedBenchmarks(&reporte);
  std::printf("\nCarga de la máquina (1, 5, 15 min) al empezar: %s, al terminar: %s\n", antes.c_str(), carga().c_str());
  razonar(reporte.medianas());
  benchmark::Shutdown();
  return 0;
}

}  // namespace razones
