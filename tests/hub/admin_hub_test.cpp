// The administration commands on the register: each prints a new key once, lists without
// keys, refuses what it cannot do with a message and a non-zero code.
#include <gtest/gtest.h>

#include <QTextStream>

#include "hub/admin_hub.h"
#include "hub/claves_hub.h"
#include "support/hub_prueba.h"

namespace {

// Exit code of one command, with everything it wrote to standard output and to standard error.
struct Salida {
  int codigo = 0;
  QString out, err;
};

// Splits the line on single spaces, so one argument cannot hold a space; that is why the site name
// is La_Esquina. Both streams are flushed so the strings hold all the output before they are read.
Salida correr(hub::RegistroSitios& registro, const QString& linea) {
  Salida s;
  QTextStream out(&s.out), err(&s.err);
  s.codigo = hub::administrar(registro, linea.split(QLatin1Char(' ')), out, err);
  out.flush();
  err.flush();
  return s;
}

// The last line of the trimmed output, where the add and rotate commands print the new key.
QString ultimaLinea(const QString& t) { return t.trimmed().section(QLatin1Char('\n'), -1); }

}  // namespace

TEST(AdminHub, SitiosYOperadoresDesdeLaLineaDeOrdenes) {
  HubPrueba h;
  hub::RegistroSitios& r = h.almacen->registro();

  Salida s = correr(r, QStringLiteral("site add 42 1 --name La_Esquina"));
  ASSERT_EQ(s.codigo, 0) << s.err.toStdString();
  // The site id is the company 42 padded to ten digits and the site 1 padded to five: 0000000042 +
  // 00001.
  EXPECT_TRUE(s.out.contains(QStringLiteral("site 1 registered: 000000004200001")));
  const QString clave = ultimaLinea(s.out);
  // The store keeps only a hash of the key, and the printed key verifies against it.
  EXPECT_TRUE(hub::verificarClave(clave, r.buscarSitio(QStringLiteral("000000004200001"))->clave));

  s = correr(r, QStringLiteral("site list"));
  EXPECT_EQ(s.codigo, 0);
  EXPECT_TRUE(s.out.contains(QStringLiteral("1\t000000004200001\tactive\t")));
  EXPECT_TRUE(s.out.contains(QStringLiteral("La_Esquina")));
  // Neither the key nor an argon2 hash ever appears in the listing.
  EXPECT_FALSE(s.out.contains(clave));
  EXPECT_FALSE(s.out.contains(QStringLiteral("$argon2")));

  EXPECT_EQ(correr(r, QStringLiteral("site revoke 1")).codigo, 0);
  EXPECT_TRUE(correr(r, QStringLiteral("site list")).out.contains(QStringLiteral("\trevoked\t")));
  // A revoked site can still be rotated, and the freshly printed key verifies against the stored
  // hash.
  s = correr(r, QStringLiteral("site rotate 1"));
  ASSERT_EQ(s.codigo, 0);
  EXPECT_TRUE(hub::verificarClave(ultimaLinea(s.out), r.buscarSitio(QStringLiteral("000000004200001"))->clave));

  s = correr(r, QStringLiteral("operator add --name Call"));
  ASSERT_EQ(s.codigo, 0);
  // The operator's key starts with its id, 1, followed by a dot.
  EXPECT_TRUE(ultimaLinea(s.out).startsWith(QStringLiteral("1.")));
  EXPECT_TRUE(correr(r, QStringLiteral("operator list")).out.contains(QStringLiteral("1\tactive\t")));
  EXPECT_EQ(correr(r, QStringLiteral("operator revoke 1")).codigo, 0);
  // Once the operator is revoked, its key no longer resolves to an operator.
  EXPECT_FALSE(r.operadorDeClave(ultimaLinea(s.out)));

  struct Caso {
    const char* linea;
    int codigo;
    const char* mensaje;
  };
  // Code 1 means the request was understood but refused; code 2 means bad usage. In both cases the
  // message goes to err and nothing goes to out.
  const Caso malos[] = {
      {"site add 42 1", 1, "already registered"},
      {"site add 42-x 1", 1, "42-x"},
      {"site add 42", 2, "Usage"},
      {"site revoke 99", 1, "no site with id 99"},
      {"site rotate 99", 1, "no site with id 99"},
      {"site revoke uno", 2, "Usage"},
      {"operator revoke 99", 1, "no operator with id 99"},
      {"site borrar 1", 2, "Usage"},
      {"operator add --name", 2, "--name wants a text"},
  };
  for (const Caso& c : malos) {
    SCOPED_TRACE(c.linea);
    s = correr(r, QString::fromLatin1(c.linea));
    EXPECT_EQ(s.codigo, c.codigo);
    EXPECT_TRUE(s.err.contains(QString::fromLatin1(c.mensaje))) << s.err.toStdString();
    EXPECT_TRUE(s.out.isEmpty());
  }
  // None of the refused commands added a site: only the first one exists.
  EXPECT_EQ(r.sitios().size(), 1);
}
