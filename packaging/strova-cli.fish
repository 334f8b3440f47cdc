# fish completion for strova-cli: the program itself says what fits where,
# as for Bash and zsh; "@files" asks for file names.
function __strova_cli_complete
    set -l words (commandline -opc)
    set -l typed (commandline -ct)
    for line in ($words[1] --complete $words[2..-1] $typed 2>/dev/null </dev/null)
        if test "$line" = "@files"
            __fish_complete_path $typed
        else
            echo $line
        end
    end
end
complete -c strova-cli -f -a '(__strova_cli_complete)'
