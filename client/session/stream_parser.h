// Splits the game server's byte stream into plain text, telnet commands and
// framed tags. The state survives between reads, so anything may arrive split.
#pragma once

// Where the parser's results go; the game session is the one receiver in the program.
class kelv_stream_sink
{
public:
    virtual ~kelv_stream_sink() {}
    virtual void display_socket_data(const char* text, int len) = 0;
    virtual void process_tagged_data(const char* name, const char* data, int length) = 0;
    virtual void ring_bell() = 0;
    virtual void set_password_input_mode() = 0;
    virtual void set_normal_input_mode() = 0;
};

class kelv_stream_parser
{
public:
    enum
    {
        state_text = 1,
        state_iac = 10,
        state_iac_option = 11,
        state_semicolon = 20,
        state_start_name = 21,
        state_end_name = 22,
        state_data = 23,
        state_discard_data = 24,
        state_bare_name = 30
    };
    enum
    {
        max_name = 63,
        max_data = 14999,
        chunk_size = 2560
    };

    explicit kelv_stream_parser(kelv_stream_sink* sink);

    // Parses len bytes; text reaches the sink in chunks of at most chunk_size bytes.
    void process(const char* data, int len);
    // Back to plain text with no tag pending (connect and disconnect).
    void reset();

    int state() const { return current_state; }

private:
    void flush(char* chunk, int& count);

    kelv_stream_sink* sink;
    int current_state;
    unsigned char telnet_command;
    char start_name[max_name + 2];
    char end_name[max_name + 2];
    int length;
    char tag_data[max_data + 1];
};
