// PruebaE2E: the fixture the end-to-end tests share: an environment of two sites of one
// business ("Sede Centro" and "Sede Norte", made but not started), what the tests ask of
// their databases, and the processes' output kept with a failed test.
#pragma once

#include <gtest/gtest.h>

#include "entorno_e2e.h"

namespace e2e {

// Deadlines for conditions that normally hold within seconds; generous, because the suite
// also runs under sanitizers on a busy machine.
inline constexpr int kPlazoMs = 120000;

class PruebaE2E : public ::testing::Test {
 protected:
  void crearSitios() {
    ASSERT_TRUE(env_.valido());
    const QString cliente = QStringLiteral("EMPRESA001");
    env_.crearSitio(cliente, QStringLiteral("00001"), QStringLiteral("Sede Centro"));
    env_.crearSitio(cliente, QStringLiteral("00002"), QStringLiteral("Sede Norte"));
    ASSERT_FALSE(sitio1().idSyA.isEmpty()) << env_.diagnostico().toStdString();
    ASSERT_FALSE(sitio2().idSyA.isEmpty()) << env_.diagnostico().toStdString();
    ASSERT_NE(sitio1().idSyA, sitio2().idSyA);
  }
  void TearDown() override {
    if (HasFailure()) {
      env_.conservar();
      ADD_FAILURE() << "Processes' output (files kept in " << env_.carpeta().toStdString() << "):\n"
                    << env_.diagnostico().toStdString();
    }
  }

  Sitio& sitio1() { return env_.sitio(0); }
  Sitio& sitio2() { return env_.sitio(1); }

  qint64 contar(const Sitio& s, const QString& sql) { return consultarEntero(s.rutaBase, sql); }
  qint64 pendientesEnHub(const Sitio& s) {
    return env_.consultarHub(QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Pendiente = 1 AND Destino = '%1'").arg(s.idSyA));
  }
  // Nothing waits for the site any more: the hub holds nothing for it, and its queue is
  // empty (everything received applied, everything written sent, accepted and purged).
  bool enReposo(const Sitio& s) {
    return pendientesEnHub(s) == 0 && contar(s, QStringLiteral("SELECT count(*) FROM COMUNICACIONES")) == 0;
  }

  EntornoE2E env_;
};

}  // namespace e2e
