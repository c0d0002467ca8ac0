#!/usr/bin/perl
# Writes a program's man page to standard output from the program's own help, then the
# hand-written sections of an include file in help2man's form ("[NAME]", "[EXAMPLES]", ...).
#
#   ctl:   px550ctl: the top-level --help (description, global options, the list of commands),
#          each command's --help, the exit codes of the help's "Exit codes:" paragraph and the
#          table of `px550ctl --json params`.
#   plain: a help of the usual form: "Usage:" line, description, "Options:" with an item per
#          option, then paragraphs (px550-sim).
#
# Any part that is missing or cannot be read stops it, so a broken help fails the build rather
# than leaving the manual short.
#
# usage: man_page.pl ctl|plain PROGRAM VERSION DATE INCLUDE.h2m
use strict;
use warnings;
use JSON::PP;

my ($mode, $program, $version, $date, $include) = @ARGV;
die "usage: $0 ctl|plain PROGRAM VERSION DATE INCLUDE\n"
  unless defined $include && $mode =~ /^(ctl|plain)$/;
(my $name = $program) =~ s{.*/}{};

sub Run {
    open(my $pipe, '-|', @_) or die "cannot run @_: $!\n";
    local $/;
    my $out = <$pipe> // '';
    close $pipe;
    die "\"@_\" failed\n" if $?;
    return $out;
}

# Text as roff: backslashes, minus signs and a leading dot or quote made literal.
sub Roff {
    my ($text) = @_;
    $text =~ s/\\/\\e/g;
    $text =~ s/-/\\-/g;
    $text =~ s/^([.'])/\\&$1/mg;
    return $text;
}

# CLI11's help: description lines, "Usage: ...", then groups ("Options:") of items, each a
# term in the first 30 columns and its description, which may continue on indented lines.
sub ParseHelp {
    my ($text) = @_;
    my %help = (description => [], groups => []);
    my ($group, $item);
    for my $line (split /\n/, $text) {
        if (!defined $help{usage}) {
            if ($line =~ /^Usage: (.*)$/) { $help{usage} = $1; }
            else                          { push @{$help{description}}, $line; }
        } elsif ($line =~ /^(\S[^:]*):$/) {
            $group = {name => $1, items => []};
            push @{$help{groups}}, $group;
        } elsif ($group && $line =~ /^ {2}(\S.*?)(?: {2,}(\S.*))?$/ && length($1) < 28) {
            $item = {term => $1, text => $2 // ''};
            push @{$group->{items}}, $item;
        } elsif ($group && $line =~ /^ {2}(\S.*)$/) { # a term as wide as the column
            $item = {term => $1, text => ''};
            push @{$group->{items}}, $item;
        } elsif ($item && $line =~ /^\s+(\S.*)$/) {
            $item->{text} .= ($item->{text} eq '' ? '' : ' ') . $1;
        }
    }
    die "no usage line in the help of $program\n" unless defined $help{usage};
    return \%help;
}

sub Group {
    my ($help, $name) = @_;
    my ($group) = grep { $_->{name} eq $name } @{$help->{groups}};
    return $group ? @{$group->{items}} : ();
}

# "-o,--output TEXT" as bold names and an italic value; a positional ("FILE TEXT") in italics.
sub Term {
    my ($term) = @_;
    my ($names, $rest) = $term =~ /^(\S+)(.*)$/;
    my $font = $names =~ /^-/ ? '\fB' : '\fI';
    my $roff = join(', ', map { $font . Roff($_) . '\fR' } split /,/, $names);
    $rest =~ s/^\s+//;
    $roff .= ' \fI' . Roff($rest) . '\fR' if $rest ne '';
    return $roff;
}

sub Items {
    my @items = grep { $_->{term} ne '-h,--help' } @_;
    return join '', map { ".TP\n" . Term($_->{term}) . "\n" . Roff($_->{text}) . "\n" } @items;
}

# "px550ctl get [OPTIONS] CODE..." with the words to replace (and "[options]") in italics.
sub Usage {
    my ($usage) = @_;
    my @words = map { (/^\[.*\]$/ || /^\W*[A-Z][A-Z0-9_=.]*\W*$/ ? '\fI' : '\fB') . Roff($_) . '\fR' }
      split / /, $usage;
    return join(' ', @words) . "\n";
}

# The hand-written sections, in order, with their roff as written.
my (@extra, %extra);
open(my $in, '<', $include) or die "$include: $!\n";
my $section;
while (my $line = <$in>) {
    if ($line =~ /^\[([^\]]+)\]\s*$/) {
        $section = uc $1;
        push @extra, $section;
        $extra{$section} = '';
    } elsif (defined $section) {
        $extra{$section} .= $line;
    }
}
close $in;
my $whatis = delete $extra{NAME} // die "$include has no [NAME]\n";
@extra = grep { $_ ne 'NAME' } @extra;
my $title = uc $name;
print ".TH $title 1 \"$date\" \"$name $version\" \"User Commands\"\n";
print ".SH NAME\n$whatis";
$mode eq 'ctl' ? CtlPage() : PlainPage();
print ".SH $_\n$extra{$_}" for @extra;
exit 0;

# A help of the usual form. Items continue on lines indented deeper than their term; after
# the options, a paragraph's flush-left lines are text and its indented lines stay as they are.
sub PlainPage {
    my @lines = split /\n/, Run($program, '--help');
    my $usage = shift @lines;
    $usage =~ s/^Usage:\s*\S+/$name/ or die "no usage line in the help of $program\n";
    my (@description, @options, @after);
    my $part = \@description;
    for my $line (@lines) {
        if ($line eq 'Options:') { $part = \@options; next; }
        $part = \@after if $part == \@options && $line =~ /^\S/;
        push @$part, $line;
    }
    my @items;
    for my $line (@options) {
        if ($line =~ /^ {2}(-\S.*?)(?: {2,}(\S.*))?$/) {
            push @items, {term => $1, text => $2 // ''};
        } elsif (@items && $line =~ /^\s+(\S.*)$/) {
            $items[-1]{text} .= ($items[-1]{text} eq '' ? '' : ' ') . $1;
        }
    }
    die "no options in the help of $program\n" unless @items;
    print ".SH SYNOPSIS\n", Usage($usage);
    print ".SH DESCRIPTION\n", Paragraphs(@description, '', @after);
    print ".SH OPTIONS\n", Items(@items);
}

sub Paragraphs {
    my $roff = '';
    my $verbatim = 0;
    for my $line (@_) {
        if ($line =~ /^\s*$/) {
            $roff .= ".fi\n" if $verbatim;
            $roff .= ".PP\n" unless $roff =~ /\.PP\n$/ || $roff eq '';
            $verbatim = 0;
        } elsif ($line =~ /^\s/) {
            $roff .= ".nf\n" unless $verbatim;
            $verbatim = 1;
            $roff .= Roff($line) . "\n";
        } else {
            $roff .= ".fi\n" if $verbatim;
            $verbatim = 0;
            $roff .= Roff($line) . "\n";
        }
    }
    $roff .= ".fi\n" if $verbatim;
    return $roff;
}

sub CtlPage {
    my $top = ParseHelp(Run($program, '--help'));
    my @description = @{$top->{description}};
    my $exitText = '';
    for my $i (0 .. $#description) {
        next unless $description[$i] =~ /^Exit codes: /;
        $exitText = join ' ', splice @description, $i;
        last;
    }
    $exitText =~ s/^Exit codes:\s*//;
    $exitText =~ s/\.\s*$//;
    my @exitCodes = map { [/^(\d+(?:\+N)?)\s+(.*)$/] } split /,\s*(?=\d+(?:\+N)?\s)/, $exitText;
    die "no exit codes in the help of $program\n"
      unless @exitCodes && !grep { !defined $_->[0] } @exitCodes;
    my @commands = Group($top, 'Subcommands');
    die "no commands in the help of $program\n" unless @commands;
    my @parameters = @{decode_json(Run($program, '--json', 'params'))};
    die "no parameters from \"$program --json params\"\n" unless @parameters;

    (my $intro = join("\n", @description)) =~ s/^\Q$name\E: //;
    print ".SH SYNOPSIS\n", Usage("$name [GLOBAL-OPTIONS] COMMAND [OPTIONS] [ARGUMENTS]");
    print ".SH DESCRIPTION\n", Roff($intro), "\n";
    print ".SH GLOBAL OPTIONS\n", Items(Group($top, 'Options'));
    print ".SH COMMANDS\nEach command also takes \\fB\\-h\\fR, \\fB\\-\\-help\\fR.\n";
    for my $command (@commands) {
        my $help = ParseHelp(Run($program, $command->{term}, '--help'));
        print ".SS ", Roff($command->{term}), "\n";
        print Roff(join(' ', grep { /\S/ } @{$help->{description}}) || $command->{text}), "\n";
        print ".PP\n", Usage($help->{usage});
        # The global options stand once, above; the example goes as it is.
        my @own = grep { $_->{name} !~ /^(Global options|Example)/ } @{$help->{groups}};
        print Items(map { @{$_->{items}} } @own);
        my ($example) = grep { $_->{name} eq 'Example' } @{$help->{groups}};
        print ".PP
Example:
.nf
", Roff($example->{items}[0]{term}), "
.fi
" if $example;
    }
    print ".SH EXIT STATUS\n";
    print ".TP\n.B $_->[0]\n", Roff($_->[1]), "\n" for @exitCodes;

    # The table: code, caption, device types and list entries; a column added to the command
    # later shows as "name: value".
    print ".SH PARAMETERS\n";
    print "The codes that \\fBget\\fR and \\fBset\\fR take (in any case) and that profiles hold, as\n",
      "\\fBpx550ctl params\\fR lists them: the caption in the window, the device types that\n",
      "have the parameter and, for a list, its entries with their codes. A value is a number,\n",
      "or for a list an entry's text or its code (for the resolution: its text).\n";
    for my $parameter (@parameters) {
        my %rest = %$parameter;
        my ($code, $caption, $types, $values) = delete @rest{qw(code caption types values)};
        my ($kind, $unit, $range, $field, $forceable, $why) =
          delete @rest{qw(kind unit range field forceable why)};
        my @lines = ("Caption: $caption", 'Device types: ' . join(' ', @$types));
        push @lines, "Number: $range->{low}..$range->{high}" . ($unit ? " ($unit)" : '') if $range;
        push @lines, $forceable ? "--force reaches: $field->{low}..$field->{high}"
                                : "Not forced" if $field;
        push @lines, "Why: $why" if $why;
        if ($values && @$values) {
            my @groups = ValuesText($values);
            push @lines, @groups == 1 ? "Values: $groups[0]" : ('Values by device type:', @groups);
        }
        push @lines, map { "$_: " . AnyText($rest{$_}) } sort keys %rest;
        print ".TP\n.B ", Roff($code), "\n", join("\n.br\n", map { Roff($_) } @lines), "\n";
    }
}

# "Up (0), Down (1)"; entries with a device type as one such line per type.
sub ValuesText {
    my ($values) = @_;
    my (@groups, $type);
    for my $value (@$values) {
        my $entry = "$value->{text} ($value->{code})";
        my $entryType = $value->{type} // '';
        if (!@groups || $entryType ne $type) {
            push @groups, [$entryType, []];
            $type = $entryType;
        }
        push @{$groups[-1][1]}, $entry;
    }
    return map { ($_->[0] ne '' ? "$_->[0]: " : '') . join(', ', @{$_->[1]}) } @groups;
}

sub AnyText {
    my ($value) = @_;
    return join(' ', map { AnyText($_) } @$value) if ref $value eq 'ARRAY';
    return join(', ', map { "$_ " . AnyText($value->{$_}) } sort keys %$value)
      if ref $value eq 'HASH';
    return "$value";
}
