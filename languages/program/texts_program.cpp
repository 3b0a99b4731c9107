// VLTEXTS.EXE: the language manager's one application object.
#include "../src/texts_app.h"

CVLTextsApp theApp;
