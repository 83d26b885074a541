#include "app/prompt_list.hpp"

#include "base/log.hpp"
#include "framework/command_args.hpp"
#include "framework/services/store.hpp"

namespace mq {

namespace {

std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string invalid_length(std::size_t count, std::string_view expected) {
    return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}

Result<std::string> read_string(const Json& value) {
    if (!value.is_string()) return Error{invalid_type_reason(value, "a string")};
    return value.get<std::string>();
}

Result<bool> read_flag(const Json& value) {
    if (!value.is_boolean()) return Error{invalid_type_reason(value, "a boolean")};
    return value.get<bool>();
}

// Reads a record of text fields followed by one optional flag, from an object by key or from a
// positional array, as the JSON reader does for a struct.
struct RecordShape {
    std::string_view name;                    // "PromptMenuItem"
    std::vector<std::string_view> text_keys;  // required texts, in field order
    std::string_view flag_key;                // optional flag, true when absent
};

struct ReadRecord {
    std::vector<std::string> texts;
    bool flag = true;
};

Result<ReadRecord> read_record(const Json& value, const RecordShape& shape) {
    ReadRecord record;
    const std::size_t fields = shape.text_keys.size() + 1;
    if (value.is_object()) {
        std::vector<std::optional<std::string>> texts(shape.text_keys.size());
        for (const auto& [key, member] : value.items()) {
            for (std::size_t i = 0; i < shape.text_keys.size(); ++i) {
                if (key != shape.text_keys[i]) continue;
                auto text = read_string(member);
                if (!text) return Error{text.error()};
                texts[i] = std::move(text).value();
            }
            if (key == shape.flag_key) {
                auto flag = read_flag(member);
                if (!flag) return Error{flag.error()};
                record.flag = flag.value();
            }
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!texts[i]) return Error{missing_field(shape.text_keys[i])};
            record.texts.push_back(std::move(*texts[i]));
        }
        return record;
    }
    if (value.is_array()) {
        const std::string with_count = "struct " + std::string(shape.name) + " with " + std::to_string(fields) + " elements";
        if (value.size() < shape.text_keys.size()) return Error{invalid_length(value.size(), with_count)};
        if (value.size() > fields) return Error{invalid_length(value.size(), "fewer elements in array")};
        for (std::size_t i = 0; i < shape.text_keys.size(); ++i) {
            auto text = read_string(value[i]);
            if (!text) return Error{text.error()};
            record.texts.push_back(std::move(text).value());
        }
        if (value.size() == fields) {
            auto flag = read_flag(value[fields - 1]);
            if (!flag) return Error{flag.error()};
            record.flag = flag.value();
        }
        return record;
    }
    return Error{invalid_type_reason(value, "struct " + std::string(shape.name))};
}

const RecordShape kMenuItemShape{"PromptMenuItem", {"id", "name"}, "use_selected_text"};
const RecordShape kContextShape{"PromptContext", {"prompt_id"}, "use_selected_text"};

}  // namespace

Result<PromptMenuItem> read_prompt_menu_item(const Json& value) {
    auto record = read_record(value, kMenuItemShape);
    if (!record) return Error{record.error()};
    auto& texts = record.value().texts;
    return PromptMenuItem{std::move(texts[0]), std::move(texts[1]), record.value().flag};
}

Result<std::vector<PromptMenuItem>> read_prompt_menu_items(const Json& value) {
    if (!value.is_array()) return Error{invalid_type_reason(value, "a sequence")};
    std::vector<PromptMenuItem> items;
    for (const auto& element : value) {
        auto item = read_prompt_menu_item(element);
        if (!item) return Error{item.error()};
        items.push_back(std::move(item).value());
    }
    return items;
}

Result<PromptContext> read_prompt_context(const Json& value) {
    auto record = read_record(value, kContextShape);
    if (!record) return Error{record.error()};
    return PromptContext{std::move(record.value().texts[0]), record.value().flag};
}

std::vector<PromptMenuItem> prompt_menu_items_from_store(const Json& prompts) {
    std::vector<PromptMenuItem> items;
    if (!prompts.is_array()) return items;
    for (const auto& element : prompts) {
        if (!element.is_object()) continue;
        auto id = element.find("id");
        auto name = element.find("name");
        if (id == element.end() || !id->is_string() || name == element.end() || !name->is_string()) continue;
        auto flag = element.find("useSelectedText");
        bool use_selected_text = flag == element.end() || !flag->is_boolean() || flag->get<bool>();
        items.push_back(PromptMenuItem{id->get<std::string>(), name->get<std::string>(), use_selected_text});
    }
    return items;
}

std::vector<PromptMenuItem> load_prompts(const AppHandle& app) {
    auto* stores = app->service_as<StoreService>("store");
    if (stores == nullptr) {
        print_failure("Failed to load prompts store: the store service is not registered");
        return {};
    }
    auto store = stores->open("prompts.json");
    if (!store) {
        print_failure("Failed to load prompts store: " + store.error());
        return {};
    }
    auto prompts = store.value()->get("prompts");
    return prompts ? prompt_menu_items_from_store(*prompts) : std::vector<PromptMenuItem>{};
}

}  // namespace mq
