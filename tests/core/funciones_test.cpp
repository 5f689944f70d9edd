// The configuration file `Acceso`, the date text and the minutes of the business day, and
// the line-break normaliser.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/funciones.h"
#include "support/fakes.h"

// Prints QString values readably in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class FuncionesTest : public ::testing::Test {
 protected:
  // Opening WriteOnly replaces any earlier content, so each call leaves only the given bytes in
  // Acceso.
  void escribirAcceso(const QByteArray& contenido) {
    QFile f(dir.filePath(QStringLiteral("Acceso")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenido);
  }

  QTemporaryDir dir;
  AvisosDePrueba avisos;
  RelojFijo reloj;
  // Members are built in declaration order, so dir, avisos and reloj exist before Funciones
  // receives them.
  Funciones funciones{dir.path(), avisos, reloj};
};

TEST_F(FuncionesTest, LeerLineasArchivo) {
  struct Caso {
    const char* nombre;
    QByteArray contenido;
    QStringList lineas;
  };
  // Lines split on CRLF or LF. The results end with an empty element even when the file has no
  // final line break. Both UTF-8 and Windows-1252 bytes read as "Café", and a UTF-8 byte-order
  // mark is dropped.
  const Caso casos[] = {
      {"CR LF", "uno\r\ndos\r\n", {"uno", "dos", ""}},
      {"LF", "uno\ndos\n", {"uno", "dos", ""}},
      {"sin salto final", "uno\r\ndos", {"uno", "dos", ""}},
      {"lineas vacias", "uno\r\n\r\n", {"uno", "", ""}},
      {"vacio", "", {""}},
      {"UTF-8", "C:\\Datos\\Caf\xC3\xA9.mdb\n", {QString::fromUtf8("C:\\Datos\\Café.mdb"), ""}},
      {"Windows-1252", "C:\\Datos\\Caf\xE9.mdb\r\n", {QString::fromUtf8("C:\\Datos\\Café.mdb"), ""}},
      {"marca UTF-8", "\xEF\xBB\xBFruta\n", {"ruta", ""}},
  };
  const QString ruta = dir.filePath(QStringLiteral("lineas.txt"));
  for (const auto& c : casos) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.contenido);
    f.close();
    EXPECT_EQ(Funciones::leerLineasArchivo(ruta), c.lineas) << c.nombre;
  }
  // A missing file and a folder both give three empty lines.
  EXPECT_EQ(Funciones::leerLineasArchivo(dir.filePath(QStringLiteral("no-existe"))), QStringList({"", "", ""}));
  EXPECT_EQ(Funciones::leerLineasArchivo(dir.path()), QStringList({"", "", ""}));
}

// Without Acceso, each path lookup returns empty and adds a notice with no icon or title.
// getModoEjecucion returns empty without adding a notice.
TEST_F(FuncionesTest, RutaBaseDatosSinArchivoAvisaCadaVez) {
  EXPECT_EQ(funciones.getRutaBaseDatos(), QString());
  EXPECT_EQ(funciones.getRutaBaseDatos(), QString());
  ASSERT_EQ(avisos.mensajes.size(), 2u);
  EXPECT_EQ(avisos.mensajes[0].texto, "No se encuentra archivo de configuracion");
  EXPECT_EQ(avisos.mensajes[0].icono, IconoMensaje::Ninguno);
  EXPECT_EQ(avisos.mensajes[0].titulo, QString());
  EXPECT_EQ(funciones.getModoEjecucion(), QString());
  EXPECT_EQ(avisos.mensajes.size(), 2u);
}

TEST_F(FuncionesTest, RutaBaseDatosSinEspaciosYRelativaALaCarpetaDeAcceso) {
  // The first line is the path, trimmed of blanks and tabs. A relative path is resolved against
  // the folder of Acceso and normalised, so "datos/../pos.mdb" becomes pos.mdb in that folder. An
  // empty first line or file gives empty, with no notice.
  escribirAcceso("  /srv/tamsel/pos.mdb \r\nModo Ejecuc:SOPORTE\r\n");
  EXPECT_EQ(funciones.getRutaBaseDatos(), "/srv/tamsel/pos.mdb");
  escribirAcceso(" datos/../pos.mdb\t\r\nModo Ejecuc:SOPORTE\r\n");
  EXPECT_EQ(funciones.getRutaBaseDatos(), dir.filePath(QStringLiteral("pos.mdb")));
  escribirAcceso("\r\nModo Ejecuc:SOPORTE\r\n");
  EXPECT_EQ(funciones.getRutaBaseDatos(), QString());
  escribirAcceso("");
  EXPECT_EQ(funciones.getRutaBaseDatos(), QString());
  EXPECT_TRUE(avisos.mensajes.empty());
}

TEST_F(FuncionesTest, ModoEjecucion) {
  struct Caso {
    QByteArray contenido;
    QString modo;
  };
  // The mode is the second line from its 13th character on, trimmed; "Modo Ejecuc:" is 12
  // characters long. For example, "Modo: SOPORTE" has 13 characters, so only "E" remains. A second
  // line that is short or missing gives empty.
  const Caso casos[] = {
      {"ruta\r\nModo Ejecuc: soporte  \r\n", "soporte"},
      {"ruta\nxxxxxxxxxxxxSOPORTE\n", "SOPORTE"},
      {"ruta\r\nModo: SOPORTE\r\n", "E"},
      {"ruta\r\ncorta\r\n", ""},
      {"ruta\r\n", ""},
      {"ruta", ""},
  };
  for (const auto& c : casos) {
    escribirAcceso(c.contenido);
    EXPECT_EQ(funciones.getModoEjecucion(), c.modo) << c.contenido.toStdString();
  }
}

TEST_F(FuncionesTest, FormatearFecha) {
  struct Caso {
    Variant valor;
    QString texto;
  };
  // Output is yyyy/MM/dd from a date value or from text leerFecha accepts, with the time dropped.
  // Impossible dates, other text, null and numbers give empty.
  const Caso casos[] = {
      {Variant(QDate(2024, 3, 7)), "2024/03/07"},
      {Variant(QDateTime(QDate(2026, 12, 31), QTime(23, 59), Qt::UTC)), "2026/12/31"},
      {Variant("07/03/2024"), "2024/03/07"},
      {Variant("2024-03-07 10:30"), "2024/03/07"},
      {Variant("2024/3/7"), "2024/03/07"},
      {Variant("31/02/2024"), ""},
      {Variant("hoy"), ""},
      {Variant(""), ""},
      {Variant::nulo(), ""},
      {Variant(45000.0), ""},
  };
  for (const auto& c : casos) EXPECT_EQ(Funciones::formatearFecha(c.valor), c.texto);
}

TEST_F(FuncionesTest, MinutosDelDia) {
  struct Caso {
    QTime hora;
    double minutos;
  };
  // The business day starts at 05:00, and seconds are dropped. Earlier times add 1440, so 04:59:59
  // gives 4*60+59+1440 = 1739, and midnight gives 1440.
  const Caso casos[] = {
      {QTime(4, 59, 59), 1739}, {QTime(5, 0), 300}, {QTime(23, 59), 1439}, {QTime(0, 0), 1440}, {QTime(12, 30, 59), 750},
  };
  for (const auto& c : casos) {
    reloj.fijar(QDateTime(QDate(2026, 12, 7), c.hora, Qt::UTC));
    EXPECT_EQ(funciones.getMinutosDia(), c.minutos) << c.hora.toString().toStdString();
  }
}

TEST(NormalizarSaltos, Casos) {
  struct Caso {
    QString entrada;
    QString salida;
  };
  // A lone LF or a CR followed by another character becomes CRLF, and an existing CRLF is kept. A
  // CR at the very end stays alone. "A\r\r\nB" gives two CRLF pairs.
  const Caso casos[] = {
      {"A\nB", "A\r\nB"},     {"A\r\nB", "A\r\nB"},     {"A\rB", "A\r\nB"},     {"A\r", "A\r"},
      {"\n", "\r\n"},         {"A\r\r\nB", "A\r\n\r\nB"}, {"A\n\nB", "A\r\n\r\nB"}, {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(normalizarSaltos(c.entrada), c.salida) << c.entrada.toStdString();
}

}  // namespace
