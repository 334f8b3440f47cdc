# Bash completion for strova-cli: commands and their options are read from
# the program's own help text, so they follow it; everything else is a file.
_strova_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local usage
    usage=$("${COMP_WORDS[0]}" help 2>/dev/null) || return
    # A command's line: two spaces, the command, its arguments.
    local lines
    lines=$(sed -n '/^Commands:/,/^$/s/^  \([a-z].*\)/\1/p' <<<"$usage")
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$(cut -d' ' -f1 <<<"$lines") help --help --version" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local options
        options=$(grep "^${COMP_WORDS[1]} " <<<"$lines" | grep -o -- '--[a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _strova_cli strova-cli
