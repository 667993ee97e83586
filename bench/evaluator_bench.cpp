// The speech service's evaluator alone, in this process, on one answer: the baseline that the
// service's figure (stop message to result through the socket) is paired with, run by run.
//   evaluator_bench PCM_FILE REF_TEXT_FILE
// PCM_FILE holds 16 kHz mono 16-bit samples. The answer is evaluated once to warm up (the model
// reading is made then, as the service keeps it), "ready" is printed, and then the answer is
// evaluated again for every line read on standard input, each time printing the milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/speech_service/signal_evaluator.hpp"

namespace speech = kestrix::server::api::speech;

namespace {

std::string file_text(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: evaluator_bench PCM_FILE REF_TEXT_FILE\n";
    return 2;
  }
  try {
    const std::string pcm = file_text(argv[1]);
    std::vector<std::int16_t> samples(pcm.size() / 2);
    std::copy_n(pcm.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    speech::EvaluationInput input;
    input.ref_text = file_text(argv[2]);
    input.samples = samples;
    const speech::Evaluator evaluate = speech::signal_evaluator();

    evaluate(input);
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
      const auto start = std::chrono::steady_clock::now();
      evaluate(input);
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      std::cout << took.count() << std::endl;
    }
  } catch (const std::exception& error) {
    std::cerr << "evaluator_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
