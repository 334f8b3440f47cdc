# Bash completion for strova-cli. The program itself says what fits where
# (commands, options, their values, group, item and field names), so that
# Bash, zsh and fish offer the same; "@files" asks for file names.
_strova_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local offered line file
    offered=$("${COMP_WORDS[0]}" --complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null </dev/null) ||
        return
    COMPREPLY=()
    while IFS= read -r line; do
        if [[ $line == @files ]]; then
            while IFS= read -r file; do
                COMPREPLY+=("$file")
            done < <(compgen -f -- "$cur")
        elif [[ -n $line ]]; then
            COMPREPLY+=("$line")
        fi
    done <<<"$offered"
}
complete -o filenames -F _strova_cli strova-cli
