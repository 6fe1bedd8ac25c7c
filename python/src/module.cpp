// The extension module audioconverter._core: the library's converter, its
// settings check, size arithmetic and version, for the Python layer in
// audioconverter/__init__.py, which builds the settings records and shapes
// the arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "stream_converter.h"

namespace py = pybind11;

namespace audioconverter_python {
namespace {

// A read-only, C-contiguous view of a Python buffer (bytes, bytearray,
// memoryview, NumPy array), held while the GIL is released.
class input_view {
public:
    explicit input_view(const py::object &source) {
        if (PyObject_GetBuffer(source.ptr(), &view_, PyBUF_C_CONTIGUOUS) != 0)
            throw py::error_already_set();
    }
    ~input_view() { PyBuffer_Release(&view_); }
    input_view(const input_view &) = delete;
    input_view &operator=(const input_view &) = delete;

    const uint8_t *data() const { return static_cast<const uint8_t *>(view_.buf); }
    size_t size() const { return size_t(view_.len); }

private:
    Py_buffer view_{};
};

audio_converter_settings settings_from(const py::bytes &record) {
    const std::string bytes = record;
    if (bytes.size() != sizeof(audio_converter_settings))
        throw std::invalid_argument("A settings record is 4096 bytes");
    audio_converter_settings settings;
    std::memcpy(&settings, bytes.data(), sizeof settings);
    return settings;
}

// What one call wrote: each stream's block, taken while the converter is
// still locked, and how the call ended.
struct call_output {
    std::vector<std::pair<uint8_t *, size_t>> blocks;
    bool allocation_failed = false;
    int status = 0;
    bool after_finish = false;
    call_report report;

    ~call_output() {
        for (auto &block : blocks) std::free(block.first);
    }
    void take_from(stream_converter &converter) {
        for (size_t k = 0; k < converter.stream_count(); ++k) {
            output_buffer &stream = converter.stream(k);
            allocation_failed = allocation_failed || stream.allocation_failed();
            size_t size = 0;
            uint8_t *block = stream.take(&size);
            blocks.emplace_back(block, size);
        }
    }
};

// A block as a 1-D uint8 array that owns it.
py::array_t<uint8_t> owning_array(std::pair<uint8_t *, size_t> &block) {
    if (block.first == nullptr) return py::array_t<uint8_t>(0);
    py::capsule owner(block.first, [](void *p) { std::free(p); });
    uint8_t *data = block.first;
    block.first = nullptr;  // the capsule owns it now
    return py::array_t<uint8_t>({block.second}, {size_t(1)}, data, owner);
}

// The result of one call: one array per output stream and, when the
// library refused or failed, (kind, message) with kind "memory" or
// "conversion".
py::tuple call_result(call_output &output) {
    if (output.after_finish) throw std::runtime_error("The stream has ended: flush() was called");
    py::list outputs;
    for (auto &block : output.blocks) outputs.append(owning_array(block));
    py::object error = py::none();
    if (output.status != 0) {
        const bool memory = output.report.allocation_failed || output.allocation_failed;
        std::string message = output.report.message;
        if (message.empty())
            message = memory ? "Cannot obtain memory for the conversion" : "Conversion failed";
        error = py::make_tuple(memory ? "memory" : "conversion", message);
    }
    return py::make_tuple(outputs, error);
}

// A stream ends once: a call after flush() is refused, also when another
// thread ended it while this call waited for the converter.
bool ended(const stream_converter &converter, call_output &output) {
    output.after_finish = converter.finished();
    return output.after_finish;
}

py::tuple feed(stream_converter &converter, const py::object &data, bool finish) {
    input_view input(data);
    call_output output;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(converter.mutex());
        if (!ended(converter, output)) {
            output.status = converter.put(input.data(), input.size(), output.report);
            if (output.status == 0 && finish)
                output.status = converter.finish(false, output.report);
            output.take_from(converter);
        }
    }
    return call_result(output);
}

py::tuple feed_channels(stream_converter &converter, const py::sequence &blocks,
                        const std::vector<uint8_t> &positions, bool finish) {
    if (size_t(py::len(blocks)) != positions.size())
        throw std::invalid_argument("One channel position is needed per block");
    std::vector<std::unique_ptr<input_view>> inputs;
    for (const py::handle block : blocks)
        inputs.push_back(std::make_unique<input_view>(py::reinterpret_borrow<py::object>(block)));
    call_output output;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(converter.mutex());
        if (!ended(converter, output)) {
            for (size_t i = 0; i < inputs.size() && output.status == 0; ++i)
                output.status = converter.put_channel(inputs[i]->data(), inputs[i]->size(),
                                                      positions[i], output.report);
            if (output.status == 0 && finish)
                output.status = converter.finish(false, output.report);
            output.take_from(converter);
        }
    }
    return call_result(output);
}

py::tuple finish(stream_converter &converter, bool discard) {
    call_output output;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(converter.mutex());
        if (!ended(converter, output)) {
            output.status = converter.finish(discard, output.report);
            output.take_from(converter);
        }
    }
    return call_result(output);
}

// Releasing a converter frees the library's blocks: with the GIL released
// too, like every other call into the library.
struct release_without_gil {
    void operator()(stream_converter *converter) const {
        if (PyGILState_Check() != 0) {
            py::gil_scoped_release unlocked;
            delete converter;
        } else {
            delete converter;
        }
    }
};
using converter_holder = std::unique_ptr<stream_converter, release_without_gil>;

std::string library_version() {
    char text[12];
    audio_converter_api_ext_query query = audioConverterGetAPIExt(1);
    if (query == nullptr || query(4, text) != 0) return "";
    return std::string(text, sizeof text);
}

}  // namespace

// test_support.cpp: the callback probe and its gate, for the tests.
void register_test_support(py::module_ &m);

}  // namespace audioconverter_python

PYBIND11_MODULE(_core, m) {
    using namespace audioconverter_python;
    m.doc() = "The audioconverter library's C interface, for the audioconverter package.";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const memory_error &e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        }
    });

    py::class_<stream_converter, converter_holder>(m, "Converter")
        .def(py::init([](const py::bytes &record, uint32_t quality) {
                 const audio_converter_settings settings = settings_from(record);
                 // Designing a long filter takes a while: let other threads run.
                 py::gil_scoped_release unlocked;
                 return converter_holder(new stream_converter(settings, quality));
             }),
             py::arg("settings"), py::arg("quality") = 0)
        .def("feed", &feed, py::arg("data"), py::arg("finish") = false)
        .def("feed_channels", &feed_channels, py::arg("blocks"), py::arg("positions"),
             py::arg("finish") = false)
        .def("finish", &finish, py::arg("discard") = false)
        .def_property_readonly("finished", &stream_converter::finished);

    m.def(
        "check_settings", [](const py::bytes &record) { check_settings(settings_from(record)); },
        py::arg("settings"));
    m.def("bytes_to_frames", &audioConverterBytesToSamples, py::arg("bytes"), py::arg("format"),
          py::arg("channels"), py::arg("bits"));
    m.def("frames_to_bytes", &audioConverterSamplesToBytes, py::arg("frames"), py::arg("format"),
          py::arg("channels"), py::arg("bits"));
    m.def("library_version", &library_version);
    m.def("_fail_allocation_after", &fail_allocation_after, py::arg("countdown"));
    register_test_support(m);
}
