/* A program that embeds the interpreter as an embedder does, for the embedding tests
   (test_embedding.py): `embed_reinit ROAD`, with PYTHONPATH leading to the module. Each step's
   Python code prints what it found; the program exits 0 once every step ran. Never installed.

   reinit:    initialise, import and use the module, finalize; initialise again, import and use it
              again (works, or ImportError with its reason), finalize.
   sub_first: a sub-interpreter imports the module first (refused), and is ended; then the main
              interpreter imports and uses it.
   sub_alive: the same with the sub-interpreter still there while the main interpreter imports. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdio.h>
#include <string.h>

static const char* const kImportAndUse =
    "try:\n"
    "    import tessaro._ts as ts\n"
    "except ImportError as error:\n"
    "    print('ImportError:', error, flush=True)\n"
    "else:\n"
    "    env = ts.PyEnvironment()\n"
    "    x = ts.PyVariable('x', ts.PyVtype.Binary, env=env)\n"
    "    print('works:', type(2 * x + 1).__name__, len(ts.quicksum([x, 2 * x]).variables()), flush=True)\n";

static const char* const kImportInSub =
    "try:\n"
    "    import tessaro._ts\n"
    "except ImportError as error:\n"
    "    print('sub-interpreter ImportError:', error, flush=True)\n"
    "else:\n"
    "    print('sub-interpreter imported it', flush=True)\n";

static int run(const char* code) {
  if (PyRun_SimpleString(code) != 0) {
    fprintf(stderr, "the step failed\n");
    return 1;
  }
  fflush(stdout);
  return 0;
}

static int sub_interpreter_first(int keep_it) {
  Py_Initialize();
  PyThreadState* main_state = PyThreadState_Get();
  PyThreadState* sub = Py_NewInterpreter();
  if (sub == NULL) return 1;
  if (run(kImportInSub) != 0) return 1;
  if (!keep_it) Py_EndInterpreter(sub);
  PyThreadState_Swap(main_state);
  if (run(kImportAndUse) != 0) return 1;
  if (keep_it) {
    PyThreadState_Swap(sub);
    Py_EndInterpreter(sub);
    PyThreadState_Swap(main_state);
  }
  return Py_FinalizeEx() == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (strcmp(argv[1], "reinit") == 0) {
    Py_Initialize();
    if (run(kImportAndUse) != 0) return 1;
    if (Py_FinalizeEx() != 0) return 1;
    Py_Initialize();
    if (run(kImportAndUse) != 0) return 1;
    return Py_FinalizeEx() == 0 ? 0 : 1;
  }
  if (strcmp(argv[1], "sub_first") == 0) return sub_interpreter_first(0);
  if (strcmp(argv[1], "sub_alive") == 0) return sub_interpreter_first(1);
  return 2;
}
