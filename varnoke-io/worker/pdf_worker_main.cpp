// varnoke-pdf-worker: reads one PDF job from its standard input under the
// limits given on its command line and answers on its standard output.
namespace varnoke {
int run_pdf_worker(int argc, char** argv);
}

int main(int argc, char** argv) {
  return varnoke::run_pdf_worker(argc, argv);
}
