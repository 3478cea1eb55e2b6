"""The commands, scripts, tools, source paths and links that README.md and docs/*.md name, for
scripts/check_docs.sh: one line per item, KIND<TAB>NAME<TAB>WHERE, KIND one of make, makevar, script, option,
tool, source, link, bad. usage: python3 scripts/lib/docs_items.py FILE.md ..."""
import os, re, shlex, sys

# the folders of the source tree whose paths the documents may name (not the training runs of runs/, which are not
# part of the tree)
SOURCE_FOLDERS = {entry for entry in os.listdir('.') if os.path.isdir(entry) and not entry.startswith(('.', 'build'))
                  and entry not in ('third_party', 'node_modules', 'runs')}


def slug(heading):
    text = re.sub(r'[`*]', '', heading.strip().lower())
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')

def anchors(path):
    found, fenced = set(), False
    for line in open(path, encoding='utf-8'):
        if line.startswith('```'):
            fenced = not fenced
        elif not fenced and line.startswith('#'):
            found.add(slug(line.lstrip('#')))
    return found

def make_targets(code):
    """The targets of each make command in a piece of code: `make a b VAR=x` gives a and b; none: the default."""
    out = []
    for line in code.split('\n'):
        for match in re.finditer(r'(?:^|[\s;&|(])make(?=\s|$)(.*)', line):
            rest = match.group(1)
            for word in line[:match.start()].split():  # VAR=VALUE make TARGET
                if re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*=\S*', word):
                    print(f'makevar\t{word.split("=", 1)[0]}\t{path}')
            try:
                words = shlex.split(rest, comments=True)
            except ValueError:
                words = rest.split()
            targets = []
            for word in words:
                if re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*=.*', word):
                    print(f'makevar\t{word.split("=", 1)[0]}\t{path}')
                    continue
                if re.fullmatch(r'[a-z][a-z0-9-]*', word):
                    targets.append(word)
                    continue
                break
            out.append(' '.join(targets))
    return out

for path in sys.argv[1:]:
    text = open(path, encoding='utf-8').read()
    pieces, prose = [], []
    for i, block in enumerate(re.split(r'^```[^\n]*\n', text, flags=re.M)):
        (pieces if i % 2 else prose).append(block)
    rest = '\n'.join(prose)
    pieces += [span.replace('\n', ' ') for span in re.findall(r'`([^`]+)`', rest)]
    for piece in pieces:
        for targets in make_targets(piece):
            print(f'make\t{targets or "(default)"}\t{path}')
        for match in re.finditer(r'(?<![\w/.])(scripts/[\w./-]+\.sh)\b([^;|&#\n]*)', piece):
            script = match.group(1)
            print(f'script\t{script}\t{path}')
            # the options written after it, each to be in its usage
            for word in match.group(2).split():
                option = re.fullmatch(r'(--?[A-Za-z][\w-]*)(=.*)?', word)
                if option and option.group(1) not in ('-h', '--help'):
                    print(f'option\t{script} {option.group(1)}\t{path}')
        for tool in re.findall(r'(?<![\w/.])tools/[\w./-]+\.py\b', piece):
            print(f'tool\t{tool}\t{path}')
        # a program of a build folder, build/FOLDER/NAME: FOLDER in the source tree builds NAME
        for folder, program in re.findall(r'(?<![\w/.$-])build[\w-]*/((?:[a-z_]+/)*)([a-z][a-z0-9_]*)(?![\w./-])', piece):
            folder = folder.rstrip('/')
            if folder and folder.split('/')[0] not in SOURCE_FOLDERS:
                continue
            print(f'program\t{folder or "."} {program}\t{path}')
        # a path into the source tree: its folder is one of the tree's (build folders and the like are not)
        for source in re.findall(r'(?<![\w/.$-])((?:[a-z_]+/)+[\w.-]+\.[a-z]+)\b', piece):
            if source.split('/')[0] in SOURCE_FOLDERS and not source.startswith(('scripts/', 'tools/')):
                print(f'source\t{source}\t{path}')
    # relative links, outside code
    for target in re.findall(r'\]\(([^)\s]+)\)', re.sub(r'`[^`]*`', '', rest)):
        if re.match(r'[a-z]+:', target):
            continue
        file, _, anchor = target.partition('#')
        dest = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
        if not os.path.exists(dest):
            print(f'bad\tlink {target}: no file {dest}\t{path}')
        elif anchor and dest.endswith('.md') and anchor not in anchors(dest):
            print(f'bad\tlink {target}: no heading #{anchor} in {dest}\t{path}')
        else:
            print(f'link\t{target}\t{path}')
