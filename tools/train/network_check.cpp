// Runs a walking network with ONNX Runtime, as the walking policy opens it, on observations from a file:
//   walk_network_check NETWORK OBS_FILE OUT_FILE
// OBS_FILE holds rows of 85 float32 values (native byte order); OUT_FILE receives one row of 23 float32
// values of "continuous_actions" per observation. The exporter compares them with the trainer's outputs.
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "behavior/walk.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: walk_network_check NETWORK OBS_FILE OUT_FILE\n";
    return 2;
  }
  try {
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<float> obs;
    std::array<float, Walk::OBS_SIZE> row{};
    while (in.read(reinterpret_cast<char*>(row.data()), sizeof(row))) obs.insert(obs.end(), row.begin(), row.end());
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "walk_network_check");
    Ort::Session session(env, argv[1], Walk::session_options());
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const std::array<std::int64_t, 2> shape = {1, Walk::OBS_SIZE};
    const char* input_name = "obs";
    const char* output_name = "continuous_actions";
    std::ofstream out(argv[3], std::ios::binary);
    for (std::size_t r = 0; r < obs.size() / Walk::OBS_SIZE; ++r) {
      Ort::Value input = Ort::Value::CreateTensor<float>(memory, obs.data() + r * Walk::OBS_SIZE, Walk::OBS_SIZE,
                                                         shape.data(), shape.size());
      std::vector<Ort::Value> outputs = session.Run(Ort::RunOptions{nullptr}, &input_name, &input, 1, &output_name, 1);
      const float* actions = outputs[0].GetTensorData<float>();
      out.write(reinterpret_cast<const char*>(actions), Walk::ACTION_SIZE * sizeof(float));
    }
    return out.good() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "walk_network_check: " << e.what() << "\n";
    return 1;
  }
}
